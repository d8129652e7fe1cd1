#pragma once
// The software rasterizer the Direct3D device draws with. Setters only record and mark
// what changed; the next draw rebuilds the derived state once. Draws are clipped and set up
// on the calling thread, queued, and drawn tile by tile on flush by HALVORN_RASTER_THREADS
// threads (default: the core count, at most 8), with the same pixels for any count.

#include "ZxClipStage.h"
#include "ZxDrawQueue.h"
#include "ZxPixelPipeline.h"
#include "ZxRasterTypes.h"
#include "ZxRenderStateBlock.h"
#include "ZxTileWorkers.h"

#include <memory>
#include <vector>

class ZxRasterizer {
public:
    static constexpr int kMaxThreads = 8;
    static constexpr uint32_t kMaxTextureSize = 2048;

    ZxRasterizer();
    explicit ZxRasterizer(int threads);
    // Draws what is still queued.
    ~ZxRasterizer();
    ZxRasterizer(const ZxRasterizer&) = delete;
    ZxRasterizer& operator=(const ZxRasterizer&) = delete;

    // HALVORN_RASTER_THREADS when it holds 1 to 8, else the core count (at most 8); read at
    // the first call of the process.
    static int defaultThreadCount();
    int threadCount() const { return workers_->threads(); }
    void setThreadCount(int threads);

    // False (logged, nothing changed) for a target without pixels or with an unusable format.
    // Also sets a viewport over the whole target until one is set.
    bool setTarget(const ZxRasterTarget& target);
    // Null draws untextured; an unusable texture is refused (logged) and draws untextured.
    bool setTexture(const ZxRasterTexture* texture);
    bool setViewport(const ZxRasterViewport& viewport);
    const ZxRasterViewport& viewport() const { return viewport_; }
    bool setRenderState(uint32_t state, uint32_t value);
    bool getRenderState(uint32_t state, uint32_t& value) const;
    // Tests turn the fused fast paths off to compare them with the general stages.
    void setFastPaths(bool enabled);

    // False for an unknown primitive type or without a target. Primitives with a coordinate
    // that is not finite are dropped (logged); counts that are not whole primitives leave the rest.
    bool drawClip(ZxPrimitiveType type, const ZxClipVertex* vertices, uint32_t count);
    bool drawScreen(ZxPrimitiveType type, const ZxScreenVertex* vertices, uint32_t count);

    // Fills rectangles (cut to the target) after drawing what is queued; color is ARGB.
    void clear(const ZxRect* rects, uint32_t count, uint32_t flags, uint32_t color, uint32_t depth);
    // Draws everything queued.
    void flush();
    bool pending() const { return !queue_.empty(); }
    // True when a queued draw reads or writes this memory (a target, depth buffer or texture).
    bool usesMemory(const void* pixels) const { return queue_.usesMemory(pixels); }

    // The pipeline for the current states (rebuilt if they changed); for tests.
    const ZxPixelPipeline& currentPipeline();

private:
    struct Assembly;

    void update();
    bool ready(ZxPrimitiveType type);
    void triangle(ZxHomogeneousVertex v0, ZxHomogeneousVertex v1, ZxHomogeneousVertex v2);
    void line(ZxHomogeneousVertex a, ZxHomogeneousVertex b);
    void point(const ZxHomogeneousVertex& p);
    void queued();
    template <typename Vertex, typename Convert>
    void assemble(ZxPrimitiveType type, const Vertex* vertices, uint32_t count, Convert convert);

    std::unique_ptr<ZxTileWorkers> workers_;
    std::vector<ZxSpan> spans_;
    ZxRenderStateBlock states_;
    ZxRasterTarget target_;
    bool hasTarget_ = false;
    ZxRasterTexture texture_;
    bool hasTexture_ = false;
    ZxRasterViewport viewport_;
    bool viewportSet_ = false;
    bool fastPaths_ = true;
    bool dirty_ = true;
    std::shared_ptr<const ZxNearestColorTable> nearest_;
    std::shared_ptr<const ZxPixelPipeline> pipeline_;
    uint32_t pipelineIndex_ = 0;
    bool pipelineQueued_ = false;
    ZxClipStage clip_;
    ZxDrawQueue queue_;
    uint32_t dropped_ = 0;
};
