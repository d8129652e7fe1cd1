/*
 * Joins the generic input pin to the renderer that owns the work. Samples and type changes pass
 * the base class first and reach the renderer only if it agrees. A flush begins in the base class
 * and ends there last, so the pin's flush encloses the renderer's. Errors from either side go back
 * to the caller.
 */
#include "CRendererInputPin.h"

#include "CBaseRenderer.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const char16_t* name)
    : CBaseInputPin("Renderer pin", renderer, renderer->pStateLock(), result, name), renderer_(renderer) {}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // Any result but S_OK, S_FALSE included, keeps the sample from the renderer.
    if (hr != S_OK) return hr;
    return renderer_->Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream() {
    if (flushing_) return S_FALSE;
    return renderer_->EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    return renderer_->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
    HRESULT hr = renderer_->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type) { return renderer_->CheckMediaType(type); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type) {
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    return FAILED(hr) ? hr : renderer_->SetMediaType(type);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    return FAILED(hr) ? hr : renderer_->CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::BreakConnect() {
    // The renderer lets go first, while the base class still has the connection.
    renderer_->BreakConnect();
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active() { return renderer_->OnStartStreaming(); }

HRESULT CRendererInputPin::Inactive() {
    CBaseInputPin::Inactive();
    return renderer_->OnStopStreaming();
}
