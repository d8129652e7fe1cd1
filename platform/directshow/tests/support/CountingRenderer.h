#pragma once
// A renderer for graph tests: accepts RGB24 pictures or 16-bit PCM (as made) and records
// every sample it renders: its start time and first bytes.
#include <mutex>
#include <vector>

#include "CBaseRenderer.h"

class CountingRenderer : public CBaseRenderer {
public:
    enum class Kind { pictures, sound };
    struct Seen {
        REFERENCE_TIME start;
        std::vector<BYTE> head;
        long length;
    };

    // A new renderer holding one reference.
    static CountingRenderer* make(Kind kind);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    std::vector<Seen> seen();

private:
    explicit CountingRenderer(Kind kind);

    Kind kind_;
    std::mutex m_;
    std::vector<Seen> seen_;
};
