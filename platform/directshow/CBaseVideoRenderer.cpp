/*
 * Judges frames by their lateness on the stream clock and keeps the counts and drawing times;
 * without a clock every frame is drawn and none is timed.
 */
#include "CBaseVideoRenderer.h"

CBaseVideoRenderer::CBaseVideoRenderer(const CLSID& clsid, const char* name, HRESULT* result, ZcModule* module)
    : CBaseRenderer(clsid, name, result, module) {}

HRESULT CBaseVideoRenderer::ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
    REFERENCE_TIME now = 0;
    if (!StreamTime(&now) || FAILED(sample->GetTime(start, end))) return S_OK;
    // An end no more than one unit past the start counts as missing. A frame from 1,000,000 to
    // 1,400,000 is drawn at 1,399,999 and dropped at 1,400,000.
    REFERENCE_TIME frameTime = *end > *start + 1 ? *end - *start : kDefaultFrameTime;
    REFERENCE_TIME late = now - *start;
    if (late < 0) return E_FAIL;
    if (late < frameTime) return S_OK;
    ++m_cFramesDropped;
    return S_FALSE;
}

void CBaseVideoRenderer::OnRenderStart(IMediaSample*) {
    ++m_cFramesDrawn;
    StreamTime(&renderStarted_);
}

void CBaseVideoRenderer::OnRenderEnd(IMediaSample*) {
    REFERENCE_TIME now = 0;
    if (StreamTime(&now)) {
        renderTotal_ += now - renderStarted_;
        ++rendersTimed_;
    }
}

REFERENCE_TIME CBaseVideoRenderer::AverageRenderTime() const {
    return rendersTimed_ ? renderTotal_ / rendersTimed_ : 0;
}
