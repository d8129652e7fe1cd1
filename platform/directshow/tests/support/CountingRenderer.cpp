/*
 * Records each sample it is given: start time, at most 16 leading bytes and the full length. The
 * kind chosen at creation decides which media type it accepts when filters connect. Samples are
 * then appended under a lock, and tests read a copy taken under the same lock, so they can look
 * while streaming goes on.
 */
#include "CountingRenderer.h"

#include <algorithm>

CountingRenderer* CountingRenderer::make(Kind kind) {
    auto* renderer = new CountingRenderer(kind);
    renderer->AddRef();
    return renderer;
}

CountingRenderer::CountingRenderer(Kind kind) : CBaseRenderer(CLSID_NULL, "Counting renderer", nullptr), kind_(kind) {}

HRESULT CountingRenderer::CheckMediaType(const CMediaType* type) {
    if (kind_ == Kind::pictures)
        return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    // The size is checked first, so that the cast below reads only a format block that can hold a
    // WAVEFORMATEX.
    if (!(type->majortype == MEDIATYPE_Audio) || type->cbFormat < sizeof(WAVEFORMATEX)) return E_FAIL;
    return reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)->wFormatTag == WAVE_FORMAT_PCM ? S_OK : E_FAIL;
}

HRESULT CountingRenderer::DoRenderSample(IMediaSample* sample) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    sample->GetTime(&start, &end);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    long length = sample->GetActualDataLength();
    std::lock_guard<std::mutex> guard(m_);
    seen_.push_back({start, std::vector<BYTE>(data, data + std::min(length, 16L)), length});
    return S_OK;
}

std::vector<CountingRenderer::Seen> CountingRenderer::seen() {
    std::lock_guard<std::mutex> guard(m_);
    return seen_;
}
