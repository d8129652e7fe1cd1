#pragma once
// The per-pixel stages chosen for one set of states, in order, with the derived state they
// read, and the fused fast path that replaces them when the states allow one.

#include "ZxDerivedState.h"
#include "ZxPixelStage.h"

#include <memory>
#include <vector>

class ZxPixelPipeline {
public:
    using FastPath = void (*)(const ZxDerivedState& state, ZxSpan& span);

    explicit ZxPixelPipeline(const ZxDerivedState& state) : state_(state) {}
    // The stages keep a reference to the state: never copied or moved.
    ZxPixelPipeline(const ZxPixelPipeline&) = delete;
    ZxPixelPipeline& operator=(const ZxPixelPipeline&) = delete;

    const ZxDerivedState& state() const { return state_; }
    void append(std::unique_ptr<ZxPixelStage> stage) { stages_.push_back(std::move(stage)); }
    void setFastPath(FastPath path) { fast_ = path; }
    bool hasFastPath() const { return fast_ != nullptr; }
    size_t stageCount() const { return stages_.size(); }

    void shade(ZxSpan& span) const
    {
        if (fast_) {
            fast_(state_, span);
            return;
        }
        for (const auto& stage : stages_)
            stage->run(span);
    }

private:
    ZxDerivedState state_;
    std::vector<std::unique_ptr<ZxPixelStage>> stages_;
    FastPath fast_ = nullptr;
};
