/*
 * Turns draw calls into queued primitives and renders them later, tile by tile, on worker threads.
 * Setters only record state, and the next draw rebuilds the pipeline if something changed.
 * Vertices are converted to homogeneous screen space, assembled, clipped, projected and set up,
 * then queued with the index of the pipeline they were drawn under, so a later state change does
 * not affect them. Nothing reaches the target until flush(), which also runs when the queue is
 * full, before the target or thread count changes, before a clear and on destruction.
 */
#include "ZxRasterizer.h"

#include "ZxPipelineBuilder.h"
#include "ZxPixelMath.h"
#include "ZxSetupStage.h"

#include "ZpEnvSetting.h"
#include "ZpLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Flushing early bounds the queue's memory; it never changes the pixels.
constexpr size_t kMaxQueued = size_t(1) << 14;
// Needs its own limit: a triangle registers its pipeline before set-up can refuse it, so pipelines
// can pile up while no primitives do.
constexpr size_t kMaxPipelines = size_t(1) << 16;
constexpr uint32_t kMaxTargetSize = 16384;

void colors(uint32_t diffuse, uint32_t specular, float* attr);

// Colours and texture coordinates of an input vertex, which owns its edge to the next one.
void attributes(uint32_t diffuse, uint32_t specular, float u, float v, ZxHomogeneousVertex& out)
{
    colors(diffuse, specular, out.attr);
    out.attr[ZxU] = u;
    out.attr[ZxV] = v;
    // Both flag bits are set. After clipping, triangle() reads them to pick the points and edges
    // that point and wireframe fill should draw.
    out.flags = 3;
}

// Channels stay in 0..255 and are not scaled to 1: 0x80FF4000 gives red 255, green 64, blue 0 and
// alpha 128. The top byte of the specular word becomes the fog attribute.
void colors(uint32_t diffuse, uint32_t specular, float* attr)
{
    attr[ZxRed] = float((diffuse >> 16) & 0xFF);
    attr[ZxGreen] = float((diffuse >> 8) & 0xFF);
    attr[ZxBlue] = float(diffuse & 0xFF);
    attr[ZxAlpha] = float(diffuse >> 24);
    attr[ZxSpecRed] = float((specular >> 16) & 0xFF);
    attr[ZxSpecGreen] = float((specular >> 8) & 0xFF);
    attr[ZxSpecBlue] = float(specular & 0xFF);
    attr[ZxFog] = float(specular >> 24);
}

bool finite4(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

ZxRasterizer::ZxRasterizer() : ZxRasterizer(defaultThreadCount()) {}

ZxRasterizer::ZxRasterizer(int threads)
{
    // The flush() inside returns early on the still empty queue, so it does not touch the workers
    // that this call is about to create.
    setThreadCount(threads);
    // Capacity only: the queue is filled to its limit without moving, and untouched pages cost nothing.
    queue_.reserve(kMaxQueued);
}

ZxRasterizer::~ZxRasterizer()
{
    // Draws what is still queued, so the target's memory has to outlive the rasterizer.
    flush();
}

int ZxRasterizer::defaultThreadCount()
{
    // Read once for the process: every device makes rasterizers, and a bad setting is one
    // mistake, told once.
    static const int count = [] {
        if (const char* env = std::getenv("HALVORN_RASTER_THREADS")) {
            char* end = nullptr;
            long n = std::strtol(env, &end, 10);
            // The whole string must be a number: an empty string fails on end == env and "4x" on
            // the character left over. Values too large for long come back saturated and fail the
            // range test.
            if (end != env && *end == '\0' && n >= 1 && n <= kMaxThreads)
                return int(n);
            ZpEnvSetting::warnBad("HALVORN_RASTER_THREADS", env, "is not a whole number from 1 to 8",
                                  "the core count (at most 8)");
        }
        // The library may report 0 when it cannot tell, and the clamp turns that into one thread.
        unsigned cores = std::thread::hardware_concurrency();
        return int(std::clamp<unsigned>(cores, 1u, unsigned(kMaxThreads)));
    }();
    return count;
}

void ZxRasterizer::setThreadCount(int threads)
{
    // Pending primitives are drawn with the old workers before those are replaced. There must be
    // one span per thread, because flush() picks a thread's scratch span by its number.
    flush();
    threads = std::clamp(threads, 1, kMaxThreads);
    workers_ = std::make_unique<ZxTileWorkers>(threads);
    spans_.resize(size_t(threads));
}

// All checks come before any change, so a refused target leaves the old one and the queue as they
// were. Only the first problem found is reported.
bool ZxRasterizer::setTarget(const ZxRasterTarget& target)
{
    const char* problem = ZxPixelCodec::problem(target.format);
    if (!problem && !target.pixels)
        problem = "no pixels";
    if (!problem && (target.width == 0 || target.height == 0 || target.width > kMaxTargetSize || target.height > kMaxTargetSize))
        problem = "a size outside 1 to 16384";
    // The size check above bounds the product, so it cannot wrap. A 640 pixel row at 16 bits needs
    // at least 1280 bytes; a negative pitch is refused too.
    if (!problem && target.pitch < ptrdiff_t(target.width * (target.format.bitsPerPixel / 8)))
        problem = "a pitch shorter than a row";
    if (!problem && target.depth && target.depthPitch < ptrdiff_t(target.width * 4))
        problem = "a depth pitch shorter than a row";
    if (problem) {
        ZpLog::postError(0, "rasterizer: target refused: %s", problem);
        return false;
    }
    // Queued primitives belong to the old target, and setSize() below changes the tile layout they
    // were queued for.
    flush();
    if (target.format.bitsPerPixel == 8) {
        // The palette's contents may have changed behind the same pointer: always rebuild.
        nearest_ = std::make_shared<ZxNearestColorTable>(target.format.palette);
    } else {
        nearest_.reset();
    }
    target_ = target;
    hasTarget_ = true;
    queue_.setSize(target.width, target.height);
    // Until the caller sets a viewport, it covers the whole target and follows each change of
    // size. Afterwards the caller's viewport is kept across targets.
    if (!viewportSet_) {
        viewport_ = ZxRasterViewport{};
        viewport_.width = target.width;
        viewport_.height = target.height;
    }
    dirty_ = true;
    return true;
}

// A refused texture switches texturing off instead of keeping the previous one, unlike a refused
// target.
bool ZxRasterizer::setTexture(const ZxRasterTexture* texture)
{
    if (!texture) {
        if (hasTexture_)
            dirty_ = true;
        hasTexture_ = false;
        return true;
    }
    const char* problem = ZxPixelCodec::problem(texture->format);
    if (!problem && !texture->pixels)
        problem = "no pixels";
    if (!problem && (texture->width == 0 || texture->height == 0 || texture->width > kMaxTextureSize || texture->height > kMaxTextureSize))
        problem = "a size outside 1 to 2048";
    if (!problem && texture->pitch < ptrdiff_t(texture->width * (texture->format.bitsPerPixel / 8)))
        problem = "a pitch shorter than a row";
    // Set before the outcome is known, since a refusal changes the drawing as well.
    dirty_ = true;
    if (problem) {
        ZpLog::postError(0, "rasterizer: texture refused (drawing untextured): %s", problem);
        hasTexture_ = false;
        return false;
    }
    // Copies the description and the pixel pointer, not the texels. Nothing is flushed here, so
    // primitives still in the queue go on needing the texels of the previous texture.
    texture_ = *texture;
    hasTexture_ = true;
    return true;
}

bool ZxRasterizer::setViewport(const ZxRasterViewport& v)
{
    bool finite = finite4(v.clipX, v.clipY, v.clipWidth, v.clipHeight) && std::isfinite(v.minZ) && std::isfinite(v.maxZ);
    // The extents must be above zero because drawClip() divides by clipWidth, clipHeight and maxZ
    // - minZ. A refused viewport leaves the current one in place.
    if (!finite || v.width == 0 || v.height == 0 || v.width > kMaxTargetSize || v.height > kMaxTargetSize ||
        v.x > kMaxTargetSize || v.y > kMaxTargetSize || !(v.clipWidth > 0.0f) || !(v.clipHeight > 0.0f) || !(v.maxZ > v.minZ)) {
        ZpLog::postError(0, "rasterizer: viewport refused: empty, inverted or not finite");
        return false;
    }
    viewport_ = v;
    viewportSet_ = true;
    dirty_ = true;
    return true;
}

bool ZxRasterizer::setRenderState(uint32_t state, uint32_t value)
{
    // Leaves dirty_ alone: the state block tracks its own changes, and update() asks for both.
    return states_.set(state, value);
}

bool ZxRasterizer::getRenderState(uint32_t state, uint32_t& value) const
{
    return states_.get(state, value);
}

void ZxRasterizer::setFastPaths(bool enabled)
{
    if (fastPaths_ != enabled)
        dirty_ = true;
    fastPaths_ = enabled;
}

// Runs before each draw, so any number of state changes between two draws costs one rebuild.
void ZxRasterizer::update()
{
    if (!dirty_ && !states_.changed())
        return;
    ZxDerivedState st = ZxPipelineBuilder::derive(states_, target_, hasTexture_ ? &texture_ : nullptr, viewport_, nearest_);
    pipeline_ = ZxPipelineBuilder::build(st, fastPaths_);
    // The new pipeline is not in the queue yet. Primitives queued earlier keep the index of the
    // old one; the next primitive registers this one.
    pipelineQueued_ = false;
    clip_.setViewport(viewport_.x, viewport_.y, double(viewport_.x) + viewport_.width, double(viewport_.y) + viewport_.height);
    dirty_ = false;
    states_.clearChanged();
}

const ZxPixelPipeline& ZxRasterizer::currentPipeline()
{
    update();
    return *pipeline_;
}

bool ZxRasterizer::ready(ZxPrimitiveType type)
{
    if (uint32_t(type) < uint32_t(ZxPrimitiveType::PointList) || uint32_t(type) > uint32_t(ZxPrimitiveType::TriangleFan)) {
        ZpLog::postError(0, "rasterizer: unknown primitive type %u", uint32_t(type));
        return false;
    }
    if (!hasTarget_) {
        ZpLog::postError(0, "rasterizer: drawing without a target");
        return false;
    }
    // Done here so that triangle(), line() and point() can use pipeline_ and the clip rectangle
    // without checking them.
    update();
    return true;
}

void ZxRasterizer::queued()
{
    if (queue_.primitiveCount() >= kMaxQueued || queue_.pipelineCount() >= kMaxPipelines)
        flush();
}

// Walks the vertices in the order the primitive type gives and converts them afresh for each
// primitive, so strip vertices are converted more than once. Vertices left over at the end are
// ignored: 7 vertices in a triangle list make 2 triangles.
template <typename Vertex, typename Convert>
void ZxRasterizer::assemble(ZxPrimitiveType type, const Vertex* vertices, uint32_t count, Convert convert)
{
    dropped_ = 0;
    ZxHomogeneousVertex h[3];
    auto take = [&](uint32_t n, const uint32_t* index) {
        for (uint32_t i = 0; i < n; ++i) {
            // The first bad vertex drops the whole primitive and counts it once. In a strip every
            // triangle that uses it goes: if vertex 2 of 5 is bad, all 3 are dropped.
            if (!convert(vertices[index[i]], h[i])) {
                ++dropped_;
                return false;
            }
        }
        return true;
    };
    switch (type) {
    case ZxPrimitiveType::PointList:
        for (uint32_t i = 0; i < count; ++i) {
            if (take(1, &i))
                point(h[0]);
        }
        break;
    case ZxPrimitiveType::LineList:
    case ZxPrimitiveType::LineStrip: {
        uint32_t step = type == ZxPrimitiveType::LineList ? 2 : 1;
        for (uint32_t i = 0; i + 1 < count; i += step) {
            uint32_t index[2] = {i, i + 1};
            if (take(2, index))
                line(h[0], h[1]);
        }
        break;
    }
    case ZxPrimitiveType::TriangleList:
    case ZxPrimitiveType::TriangleStrip:
    case ZxPrimitiveType::TriangleFan: {
        uint32_t step = type == ZxPrimitiveType::TriangleList ? 3 : 1;
        for (uint32_t i = 0; i + 2 < count; i += step) {
            // The first vertex of each triangle provokes flat shading; odd strip triangles
            // and fans are reordered to keep both it and the winding.
            uint32_t index[3] = {i, i + 1, i + 2};
            // Triangle 1 of a strip takes vertices 1, 3, 2. A fan takes 1, 2, 0 and then 2, 3, 0,
            // so the shared centre never provokes the flat colour.
            if (type == ZxPrimitiveType::TriangleStrip && (i & 1)) {
                index[1] = i + 2;
                index[2] = i + 1;
            } else if (type == ZxPrimitiveType::TriangleFan) {
                index[0] = i + 1;
                index[1] = i + 2;
                index[2] = 0;
            }
            if (take(3, index))
                triangle(h[0], h[1], h[2]);
        }
        break;
    }
    }
    // One warning per draw call with the total, so a bad mesh does not flood the log.
    if (dropped_ != 0)
        ZpLog::postWarn(0, "%u primitive(s) with a coordinate that is not finite were not drawn", dropped_);
}

bool ZxRasterizer::drawClip(ZxPrimitiveType type, const ZxClipVertex* vertices, uint32_t count)
{
    if (!ready(type))
        return false;
    // Drawing nothing counts as success, but only after ready() has checked the type and target.
    if (count == 0 || !vertices)
        return true;
    const ZxRasterViewport& vp = viewport_;
    double sx = double(vp.width) / vp.clipWidth, sy = double(vp.height) / vp.clipHeight;
    double dz = 1.0 / (double(vp.maxZ) - vp.minZ);
    auto convert = [&](const ZxClipVertex& in, ZxHomogeneousVertex& out) {
        if (!finite4(in.x, in.y, in.z, in.w) || !std::isfinite(in.u) || !std::isfinite(in.v))
            return false;
        double w = in.w;
        // Everything is scaled by w instead of divided by it, so vertices with zero or negative w
        // can still reach the clipper. For a 640 pixel viewport at 0 with clipX -1 and clipWidth
        // 2, x = 0 and w = 2 give 640, which is pixel 320 after the division.
        out.x = double(vp.x) * w + (double(in.x) - double(vp.clipX) * w) * sx;
        // The y axis flips here: clipY is the top edge and lands on the viewport's first row.
        out.y = double(vp.y) * w + (double(vp.clipY) * w - double(in.y)) * sy;
        out.z = (double(in.z) - double(vp.minZ) * w) * dz;
        out.w = w;
        attributes(in.diffuse, in.specular, in.u, in.v, out);
        return true;
    };
    assemble(type, vertices, count, convert);
    return true;
}

bool ZxRasterizer::drawScreen(ZxPrimitiveType type, const ZxScreenVertex* vertices, uint32_t count)
{
    if (!ready(type))
        return false;
    if (count == 0 || !vertices)
        return true;
    auto convert = [&](const ZxScreenVertex& in, ZxHomogeneousVertex& out) {
        // A reciprocal w of zero or less has no usable w, so such a vertex drops its primitive
        // like one that is not finite.
        if (!finite4(in.sx, in.sy, in.sz, in.rhw) || !std::isfinite(in.u) || !std::isfinite(in.v) || !(in.rhw > 0.0f))
            return false;
        // Undoes the division so that both draw calls share one clipping path: sx = 100 with rhw =
        // 0.5 gives w = 2 and x = 200, and projecting returns 100. In double, even the smallest
        // positive float has a finite reciprocal.
        double w = 1.0 / double(in.rhw);
        out.x = double(in.sx) * w;
        out.y = double(in.sy) * w;
        out.z = double(in.sz) * w;
        out.w = w;
        attributes(in.diffuse, in.specular, in.u, in.v, out);
        return true;
    };
    assemble(type, vertices, count, convert);
    return true;
}

void ZxRasterizer::triangle(ZxHomogeneousVertex v0, ZxHomogeneousVertex v1, ZxHomogeneousVertex v2)
{
    const ZxDerivedState& st = pipeline_->state();
    float flat[ZxAttributeCount];
    // Saved before clipping, which may cut away the vertex that provides the flat colour.
    std::memcpy(flat, v0.attr, sizeof flat);
    ZxHomogeneousVertex polygon[ZxClipStage::kMaxPolygon] = {v0, v1, v2};
    int n = clip_.clipPolygon(polygon, 3);
    if (n < 3)
        return;
    ZxScreenPoint p[ZxClipStage::kMaxPolygon];
    for (int i = 0; i < n; ++i)
        ZxClipStage::project(polygon[i], p[i]);
    const float* flatAttr = st.flat ? flat : nullptr;
    // Registers the pipeline once for all primitives drawn under it. Both update() and flush()
    // reset the flag, since either makes the stored index stale.
    if (!pipelineQueued_) {
        pipelineIndex_ = queue_.addPipeline(pipeline_);
        pipelineQueued_ = true;
    }
    if (st.fillMode == ZxValue::FillSolid) {
        // Clipping can leave more than three corners, so the polygon is cut into a fan around
        // p[0]: 5 corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). Each piece can be refused by
        // set-up on its own.
        for (int i = 1; i + 1 < n; ++i) {
            ZxTriangleSetup setup;
            if (ZxSetupStage::triangle(p[0], p[i], p[i + 1], flatAttr, st, setup)) {
                setup.pipeline = pipelineIndex_;
                queue_.add(setup);
            }
        }
    } else if (!ZxSetupStage::culled(p, n, st.cullMode)) {
        for (int i = 0; i < n; ++i) {
            // Edges created by clipping lack bit 1 and are skipped; otherwise the outline would
            // run along the viewport border.
            if (st.fillMode == ZxValue::FillWireframe && (polygon[i].flags & 2)) {
                ZxLineSetup setup;
                if (ZxSetupStage::line(p[i], p[i + 1 == n ? 0 : i + 1], flatAttr, st, setup)) {
                    setup.pipeline = pipelineIndex_;
                    queue_.add(setup);
                }
            } else if (st.fillMode == ZxValue::FillPoint && (polygon[i].flags & 1)) {
                ZxPointSetup setup;
                if (ZxSetupStage::point(p[i], st, setup)) {
                    // Point set-up takes no flat colours, so they are put in here. The copy stops
                    // after ZxSpecBlue, which leaves the point its own fog and texture
                    // coordinates.
                    if (flatAttr)
                        std::memcpy(setup.point.attr, flatAttr, sizeof(float) * (ZxSpecBlue + 1));
                    setup.pipeline = pipelineIndex_;
                    queue_.add(setup);
                }
            }
        }
    }
    // Checked only after the whole polygon: a flush inside the loops would clear the queue and
    // invalidate pipelineIndex_ for the remaining pieces.
    queued();
}

void ZxRasterizer::line(ZxHomogeneousVertex a, ZxHomogeneousVertex b)
{
    const ZxDerivedState& st = pipeline_->state();
    float flat[ZxAttributeCount];
    // Taken before clipLine(), which may move the start and its colours.
    std::memcpy(flat, a.attr, sizeof flat);
    if (!clip_.clipLine(a, b))
        return;
    ZxScreenPoint pa, pb;
    ZxClipStage::project(a, pa);
    ZxClipStage::project(b, pb);
    ZxLineSetup setup;
    if (!ZxSetupStage::line(pa, pb, st.flat ? flat : nullptr, st, setup))
        return;
    if (!pipelineQueued_) {
        pipelineIndex_ = queue_.addPipeline(pipeline_);
        pipelineQueued_ = true;
    }
    setup.pipeline = pipelineIndex_;
    queue_.add(setup);
    queued();
}

void ZxRasterizer::point(const ZxHomogeneousVertex& p)
{
    // A point is kept or dropped as a whole by its position; there is nothing to cut.
    if (!clip_.pointInside(p))
        return;
    ZxScreenPoint sp;
    ZxClipStage::project(p, sp);
    ZxPointSetup setup;
    if (!ZxSetupStage::point(sp, pipeline_->state(), setup))
        return;
    if (!pipelineQueued_) {
        pipelineIndex_ = queue_.addPipeline(pipeline_);
        pipelineQueued_ = true;
    }
    setup.pipeline = pipelineIndex_;
    queue_.add(setup);
    queued();
}

void ZxRasterizer::flush()
{
    if (queue_.empty()) {
        // Pipelines can be listed without any primitive when every triangle was refused by set-up.
        // They are dropped here, so the limit in queued() is not hit again on every call.
        if (queue_.pipelineCount() != 0) {
            queue_.clear();
            pipelineQueued_ = false;
        }
        return;
    }
    // Each thread renders into its own span. The queue is cleared right after, so run() must not
    // return before all tiles are finished.
    workers_->run(queue_.tileCount(), [this](size_t tile, int thread) { queue_.renderTile(tile, spans_[size_t(thread)]); });
    queue_.clear();
    // Clearing the queue voids its indices. The current pipeline stays valid and is registered
    // again by the next primitive, without a rebuild.
    pipelineQueued_ = false;
}

void ZxRasterizer::clear(const ZxRect* rects, uint32_t count, uint32_t flags, uint32_t color, uint32_t depth)
{
    // Earlier primitives must land before the clear, or they would later be drawn over it. The
    // clear itself writes at once and ignores the viewport.
    flush();
    if (!hasTarget_ || !rects)
        return;
    ZxPixelCodec codec(target_.format);
    uint8_t channels[4] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), uint8_t(color >> 24)};
    // A palette target stores the index of the nearest palette colour, so the alpha is lost; other
    // formats pack all four channels.
    uint32_t value = codec.indexed() ? nearest_->lookup(channels[0], channels[1], channels[2]) : codec.encode(channels);
    for (uint32_t r = 0; r < count; ++r) {
        int32_t x0 = std::max(rects[r].left, 0), y0 = std::max(rects[r].top, 0);
        // Compared as 64-bit signed values: in unsigned arithmetic a negative right edge would
        // turn into a huge one. An inverted or outside rectangle leaves an empty range.
        int32_t x1 = std::min<int64_t>(rects[r].right, target_.width), y1 = std::min<int64_t>(rects[r].bottom, target_.height);
        for (int32_t y = y0; y < y1; ++y) {
            if (flags & ZxClear::Target) {
                uint8_t* row = target_.pixels + ptrdiff_t(y) * target_.pitch;
                for (int32_t x = x0; x < x1; ++x)
                    codec.write(row + ptrdiff_t(x) * codec.bytesPerPixel(), value);
            }
            if ((flags & ZxClear::Depth) && target_.depth) {
                // The depth pitch is in bytes, so the row is found through a byte pointer before
                // going back to 32-bit values.
                uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(target_.depth) + ptrdiff_t(y) * target_.depthPitch);
                // The max makes an inverted rectangle an empty fill; an end before the start would
                // run past the row.
                std::fill(row + x0, row + std::max(x0, x1), depth);
            }
        }
    }
}
