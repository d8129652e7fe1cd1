/*
 * Keeps prepared primitives in one list per kind and gives each tile a list of packed references
 * to those whose bounds touch it. The order of use is setSize, then addPipeline and add, then
 * renderTile for each tile, then clear. Drawing a tile leaves the queue unchanged, so threads that
 * bring their own span can share it once filling is over.
 */
#include "ZxDrawQueue.h"

#include "ZxRasterizeStage.h"

namespace {

constexpr uint32_t kKindShift = 30;
constexpr uint32_t kIndexMask = (1u << kKindShift) - 1;
enum : uint32_t { kTriangle = 0, kLine = 1, kPoint = 2 };

} // namespace

void ZxDrawQueue::setSize(uint32_t width, uint32_t height)
{
    // Rounds up so that a partial tile at the edge counts: a width of 650 gives 713 / 64 = 11
    // tiles.
    tilesX_ = int32_t((width + kTileSize - 1) / kTileSize);
    tilesY_ = int32_t((height + kTileSize - 1) / kTileSize);
    tiles_.resize(size_t(tilesX_) * size_t(tilesY_));
}

// The queue shares ownership, so a pipeline lives at least until clear, even if its maker lets go
// of it.
uint32_t ZxDrawQueue::addPipeline(std::shared_ptr<const ZxPixelPipeline> pipeline)
{
    pipelines_.push_back(std::move(pipeline));
    return uint32_t(pipelines_.size() - 1);
}

// The maximums are exclusive, hence the - 1: bounds from 60 to 64 stay in tile 0. Tiles past the
// right or bottom of the grid are skipped, while the minimums must come in at zero or above.
void ZxDrawQueue::bin(uint32_t ref, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY)
{
    int32_t tx0 = minX / kTileSize, ty0 = minY / kTileSize;
    int32_t tx1 = (maxX - 1) / kTileSize, ty1 = (maxY - 1) / kTileSize;
    for (int32_t ty = ty0; ty <= ty1 && ty < tilesY_; ++ty) {
        for (int32_t tx = tx0; tx <= tx1 && tx < tilesX_; ++tx)
            tiles_[size_t(ty) * size_t(tilesX_) + size_t(tx)].push_back(ref);
    }
}

void ZxDrawQueue::add(const ZxTriangleSetup& triangle)
{
    triangles_.push_back(triangle);
    bin(kTriangle << kKindShift | uint32_t(triangles_.size() - 1), triangle.minX, triangle.minY, triangle.maxX, triangle.maxY);
}

void ZxDrawQueue::add(const ZxLineSetup& line)
{
    lines_.push_back(line);
    bin(kLine << kKindShift | uint32_t(lines_.size() - 1), line.minX, line.minY, line.maxX, line.maxY);
}

void ZxDrawQueue::add(const ZxPointSetup& point)
{
    points_.push_back(point);
    bin(kPoint << kKindShift | uint32_t(points_.size() - 1), point.x, point.y, point.x + 1, point.y + 1);
}

// Compares start addresses only, so a pointer into the middle of a surface does not match. A
// pipeline counts even if no primitive uses it.
bool ZxDrawQueue::usesMemory(const void* pixels) const
{
    for (const auto& pipeline : pipelines_) {
        const ZxDerivedState& st = pipeline->state();
        if (st.target.pixels == pixels || st.target.depth == pixels || (st.textured && st.texture.pixels == pixels))
            return true;
    }
    return false;
}

void ZxDrawQueue::renderTile(size_t tile, ZxSpan& span) const
{
    int32_t tx = int32_t(tile % size_t(tilesX_)), ty = int32_t(tile / size_t(tilesX_));
    // Tiles are whole, so at the right and bottom this rectangle can reach past the target.
    ZxTileRect rect{tx * kTileSize, ty * kTileSize, (tx + 1) * kTileSize, (ty + 1) * kTileSize};
    for (uint32_t ref : tiles_[tile]) {
        uint32_t index = ref & kIndexMask;
        switch (ref >> kKindShift) {
        case kTriangle: {
            const ZxTriangleSetup& t = triangles_[index];
            ZxRasterizeStage::triangle(t, rect, *pipelines_[t.pipeline], span);
            break;
        }
        case kLine: {
            const ZxLineSetup& l = lines_[index];
            ZxRasterizeStage::line(l, rect, *pipelines_[l.pipeline], span);
            break;
        }
        default: {
            const ZxPointSetup& p = points_[index];
            ZxRasterizeStage::point(p, rect, *pipelines_[p.pipeline], span);
            break;
        }
        }
    }
}

// Empties the tile lists without removing them, so the grid from setSize stays and their storage
// is used again.
void ZxDrawQueue::clear()
{
    for (auto& list : tiles_)
        list.clear();
    pipelines_.clear();
    triangles_.clear();
    lines_.clear();
    points_.clear();
}
