#pragma once
// Set-up primitives waiting to be drawn, binned into 64x64 tiles. Each tile keeps its
// primitives in submission order, so tiles can be drawn in any order on any thread and
// give the same pixels.

#include "ZxPixelPipeline.h"
#include "ZxPrimitives.h"
#include "ZxSpan.h"

#include <memory>
#include <vector>

class ZxDrawQueue {
public:
    static constexpr int32_t kTileSize = 64;

    // Sizes the tile grid; only while empty.
    void setSize(uint32_t width, uint32_t height);
    // Room for this many triangles, so that filling the queue never moves what it holds.
    void reserve(size_t triangles) { triangles_.reserve(triangles); }
    // The index later primitives carry to name their pipeline.
    uint32_t addPipeline(std::shared_ptr<const ZxPixelPipeline> pipeline);
    void add(const ZxTriangleSetup& triangle);
    void add(const ZxLineSetup& line);
    void add(const ZxPointSetup& point);

    bool empty() const { return triangles_.empty() && lines_.empty() && points_.empty(); }
    size_t primitiveCount() const { return triangles_.size() + lines_.size() + points_.size(); }
    size_t pipelineCount() const { return pipelines_.size(); }
    bool usesMemory(const void* pixels) const;
    size_t tileCount() const { return tiles_.size(); }
    void renderTile(size_t tile, ZxSpan& span) const;
    // Forgets every primitive and pipeline.
    void clear();

private:
    void bin(uint32_t ref, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);

    int32_t tilesX_ = 0, tilesY_ = 0;
    std::vector<std::vector<uint32_t>> tiles_;
    std::vector<std::shared_ptr<const ZxPixelPipeline>> pipelines_;
    std::vector<ZxTriangleSetup> triangles_;
    std::vector<ZxLineSetup> lines_;
    std::vector<ZxPointSetup> points_;
};
