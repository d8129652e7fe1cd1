#pragma once
// A renderer for pictures: a frame less than one frame time late is drawn, a later one is
// dropped, an early one waits for its time. Counts both and times the drawing.
#include "CBaseRenderer.h"

class CBaseVideoRenderer : public CBaseRenderer {
public:
    CBaseVideoRenderer(const CLSID& clsid, const char* name, HRESULT* result, ZcModule* module = nullptr);

    HRESULT ShouldDrawSampleNow(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    void OnRenderStart(IMediaSample* sample) override;
    void OnRenderEnd(IMediaSample* sample) override;

    long FramesDrawn() const { return m_cFramesDrawn; }
    long FramesDropped() const { return m_cFramesDropped; }
    // Average drawing time in 100-ns units.
    REFERENCE_TIME AverageRenderTime() const;

    // The frame time assumed when samples carry no end time: 40 ms.
    static constexpr REFERENCE_TIME kDefaultFrameTime = 400000;

protected:
    long m_cFramesDrawn = 0;
    long m_cFramesDropped = 0;
    REFERENCE_TIME renderStarted_ = 0;
    REFERENCE_TIME renderTotal_ = 0;
    long rendersTimed_ = 0;
};
