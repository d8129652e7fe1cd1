/*
 * Declares the pin through which a renderer is connected, fed and flushed, with the base class's
 * part of a call run before or after the renderer's as that call needs.
 */
#pragma once
// The input pin of a renderer: every call goes to its CBaseRenderer.
#include "CBaseInputPin.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const char16_t* name);

    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    // Not owned. The constructor already calls through it, so it must not be null.
    CBaseRenderer* renderer_;
};
