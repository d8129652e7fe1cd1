/*
 * Turns a node's strings, font style, lengths and maximum extent into lines of two-byte character
 * codes, and draws, bounds and picks them through a shared outline font cache. Field values are
 * copied into members at initialisation and again when an event names their field; the spacing is
 * then recomputed, because it depends on all of them. Line boxes, the widest advance and the
 * vertex count are instead worked out on first need and kept until a change marks them stale.
 * Rendering and picking both check the vertex limit first, then use the line boxes to skip lines
 * before touching their glyphs.
 */
#include "ZpText.h"

#include <algorithm>
#include <cmath>

#include "MFFloat.h"
#include "MFString.h"
#include "OutlineFontCache.h"
#include "SFNode.h"
#include "SField.h"
#include "UTF8ToUCS2.h"
#include "ZpAppearance.h"
#include "ZpFontStyle.h"
#include "ZpLog.h"
#include "ZpNodeCast.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpPickManager.h"
#include "ZpRenderer.h"
#include "ZpSceneRedraw.h"
#include "ZpTextureNode.h"

namespace {

// Being a namespace-scope object, this pairs the name with the creating function during static
// initialisation.
ZpNodeFactoryRegistration const registerText{"createZpText", &createZpText};

// The layout's view of a shared font cache.
class CacheMetrics : public ZpTextMetrics {
public:
  // widest keeps the widest advance between layouts: each line of vertical text asks for it.
  CacheMetrics(OutlineFontCache* cache, float& widest) : cache_(cache), widest_(widest) {}
  float ascent() override { return cache_->getAscent(); }
  float descent() override { return cache_->getDescent(); }
  ZptVec2f advance(unsigned short code) override { return cache_->getAdvance(code); }
  void glyphBox(unsigned short code, ZpBox2f& box) override { cache_->extendGlyphBox(code, box); }
  // Fetches both values with one cache call, where the base class would make two.
  void glyph(unsigned short code, ZptVec2f& advance, ZpBox2f& box) override { cache_->getGlyphMetrics(code, advance, box); }
  float maxAdvance(std::span<const ZpTextLine> lines) override {
    // A negative value means not asked yet. The result goes through the reference into the node's
    // own member, so it outlives this short-lived object. The kept value answers later calls
    // whatever lines they pass, so callers must pass all lines of the text.
    if (widest_ < 0) widest_ = cache_->getMaxAdvance(lines.data(), static_cast<int>(lines.size()));
    return widest_;
  }

private:
  OutlineFontCache* cache_;
  float& widest_;
};

bool isTextured(ZpAppearance* appearance) {
  ZpTextureNode* const texture = appearance != nullptr ? appearance->getTextureNode() : nullptr;
  // A texture node that reports zero components counts as no texture, so the text is then drawn
  // without texture matrices.
  return texture != nullptr && texture->getComponents() > 0;
}

}  // namespace

ZpNode* createZpText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpText::create(data, proto, sceneManager);
}

ZpText::ZpText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

ZpText::~ZpText() {
  // Gives back the one reference taken in setFontStyle; the pointer is still null if initialize
  // never ran.
  if (cache_ != nullptr) cache_->unref();
}

ZpFontStyle* ZpText::getFontStyle() {
  return zpNodeCast<ZpFontStyle>(get<"fontStyle">().getValue(getNodeData(), getID<"fontStyle">()));
}

void ZpText::initialize(ZpSceneManager* sceneManager) {
  readLengths();
  readMaxExtent();
  setFontStyle();
  setStrings();
  // Must follow the four reads above: it needs the lengths, the extent, the layout settings, the
  // font cache and the decoded lines.
  computeSpacing();
  ZpNodeClass::initialize(sceneManager);
  nodeChanged(7, this);
}

uint32_t ZpText::eventInChanged(short index) {
  if (index == static_cast<short>(getID<"string">()))
    setStrings();
  else if (index == static_cast<short>(getID<"fontStyle">()))
    setFontStyle();
  else if (index == static_cast<short>(getID<"length">()))
    readLengths();
  else if (index == static_cast<short>(getID<"maxExtent">()))
    readMaxExtent();
  else
    return 0;
  // A new length or maxExtent moves glyphs without touching the strings or the font, so the boxes
  // are marked stale here for those two as well. The spacing is recomputed at once because drawing
  // and picking read the gaps directly.
  if (cache_ != nullptr) {
    lineBoxesValid_ = false;
    computeSpacing();
  }
  zpRequestRedraw(this);
  // The box bits: the cached box and the boxes of the Shape and groups above follow the text.
  nodeChanged(kBoxBits, this);
  return 1;
}

void ZpText::readLengths() {
  MFFloat& field = get<"length">();
  field.pullValues(getNodeData(), getID<"length">());
  lengths_.clear();
  bool warned = false;
  // One value is pushed for each field value, bad ones included, because the layout matches
  // lengths to lines by index.
  for (int i = 0; i < field.getNum(); ++i) {
    float value = field.get1LocalValue(i);
    // Written as a negated comparison so that NaN is caught too: NaN >= 0 is false. The warning is
    // posted once per read, however many values are bad.
    if (!(value >= 0) || !std::isfinite(value)) {
      if (!warned)
        ZpLog::postWarn(0x800006cdu, "Text node has negative length value (%f)", static_cast<double>(value));
      warned = true;
      // Counted as a negative value: the layout leaves its line as it is.
      if (!std::isfinite(value)) value = -1;
    }
    lengths_.push_back(value);
  }
}

void ZpText::readMaxExtent() {
  float const value = get<"maxExtent">().getValue(getNodeData(), getID<"maxExtent">());
  maxExtent_ = value;
  if (!(value >= 0) || !std::isfinite(value)) {
    ZpLog::postWarn(0x800006ceu, "Text node has negative maxExtent (%f)", static_cast<double>(value));
    // Zero means no limit to computeSpacing, so a bad extent leaves the lines unsqueezed.
    maxExtent_ = 0;
  }
}

void ZpText::setFontStyle() {
  ZpFontStyle* const style = getFontStyle();
  // Starts from the defaults, so removing the FontStyle, or giving one with fewer justify strings,
  // does not leave earlier values behind.
  settings_ = ZpTextSettings{};
  if (style != nullptr) {
    settings_.horizontal = style->isHorizontal();
    settings_.leftToRight = style->isLeftToRight();
    settings_.topToBottom = style->isTopToBottom();
    const std::vector<VbString>& justify = style->getJustify();
    if (!justify.empty()) {
      int const major = ZpTextSettings::justifyCode(justify[0].getString());
      // An unknown justify string gives -1 and leaves the default in place: BEGIN for the major
      // direction, FIRST for the minor.
      if (major >= 0) settings_.major = major;
    }
    if (justify.size() > 1) {
      int const minor = ZpTextSettings::justifyCode(justify[1].getString());
      if (minor >= 0) settings_.minor = minor;
    }
    settings_.spacing = style->getSpacing();
  }
  lineBoxesValid_ = false;
  // No real quality is -1, so the next limit check has to count the vertices of the new font.
  countedQuality_ = -1;
  widest_ = -1;
  // The new cache is obtained before the old one is released. If both are the same shared object,
  // its reference count then cannot drop to zero in between.
  OutlineFontCache* const cache = OutlineFontCache::getOutlineFontCache(style);
  if (cache_ != nullptr) cache_->unref();
  cache_ = cache;
}

namespace {

bool isAscii(VbString const& text) {
  unsigned char const* p = reinterpret_cast<unsigned char const*>(text.getString());
  unsigned char any = 0;
  // ORing the bytes together keeps any high bit that was set, so one comparison at the end covers
  // the whole string. An empty string counts as ASCII.
  for (int32_t i = 0; i < text.getLength(); ++i) any |= p[i];
  return any < 0x80;
}

}  // namespace

void ZpText::setStrings() {
  MFString& field = get<"string">();
  field.pullValues(getNodeData(), getID<"string">());
  int const n = field.getNum();
  VbString const* const strings = field.getLocalValues();
  // Every line's codes go back to back into one block, each followed by a zero byte; only
  // the characters drawn are kept, so the block is bounded whatever the strings hold.
  size_t bytes = 0;
  for (int i = 0; i < n; ++i) bytes += static_cast<size_t>(strings[i].getLength());
  codes_.clear();
  codes_.resize(2 * std::min(bytes, kMaxCharacters) + static_cast<size_t>(n));
  lines_.clear();
  lines_.reserve(static_cast<size_t>(n));
  // Only a string whose codes could pass the block's end is decoded aside first.
  std::vector<unsigned char> aside;
  size_t at = 0;
  size_t total = 0;
  size_t leftOut = 0;
  bool unconverted = false;
  for (int i = 0; i < n; ++i) {
    VbString const& text = strings[i];
    size_t const length = static_cast<size_t>(text.getLength());
    // Cannot wrap around, because each line's count is cut to its room before it is added to the
    // total. With 99990 characters already kept, a 25-letter ASCII string gets 10 and adds 15 to
    // leftOut.
    size_t const room = kMaxCharacters - total;
    unsigned char* const out = codes_.data() + at;
    size_t count = 0;
    if (isAscii(text)) {
      // One byte is one code: the decoder would give the same.
      count = std::min(length, room);
      auto const* in = reinterpret_cast<unsigned char const*>(text.getString());
      for (size_t c = 0; c < count; ++c) {
        // The high byte comes first, the order in which ZpTextLayout::codeAt reads the pair back.
        out[2 * c] = 0;
        out[2 * c + 1] = in[c];
      }
      leftOut += length - count;
    } else {
      // Allows for the worst case of one code per input byte, plus the zero byte. While the
      // strings hold no more than kMaxCharacters bytes together this always fits, as the block was
      // sized from the same byte counts.
      bool const fits = codes_.size() - at >= 2 * length + 1;
      if (!fits) aside.resize(2 * length + 1);
      unsigned char* const into = fits ? out : aside.data();
      size_t written = 0;
      if (UTF8ToUCS2(text.getString(), length, into, &written, 2) == 1) unconverted = true;
      count = written / 2;
      // The decoder may produce more than the characters still allowed, so the surplus is counted
      // and dropped before the copy out of the side buffer.
      if (count > room) {
        leftOut += count - room;
        count = room;
      }
      if (!fits) std::copy_n(aside.data(), 2 * count, out);
    }
    total += count;
    out[2 * count] = 0;
    // A line is pushed even when its count is 0, so line indices stay equal to string indices,
    // which lengths and pick primitives rely on.
    lines_.push_back(ZpTextLine{out, static_cast<int>(count)});
    at += 2 * count + 1;
  }
  // Shrinking keeps the block where it is, and the lines pointing into it.
  codes_.resize(at);
  if (unconverted) ZpLog::postWarn(0x80000560u, "Unable to convert some text characters.");
  if (leftOut > 0)
    ZpLog::postWarn(0x80000563u, "Text node draws at most %zu characters: %zu characters are left out", kMaxCharacters,
                    leftOut);
  lineBoxesValid_ = false;
  countedQuality_ = -1;
  widest_ = -1;
}

void ZpText::computeSpacing() {
  // Without a length or a maxExtent no gap changes: the lines are not measured.
  bool const stretched = std::any_of(lengths_.begin(), lengths_.end(), [](float length) { return length > 0; });
  if (cache_ == nullptr || (!stretched && maxExtent_ <= 0)) {
    // An empty vector stands for no extra gap: getGap and the layout read a missing entry as 0.
    extra_.clear();
    return;
  }
  CacheMetrics metrics(cache_, widest_);
  extra_ = ZpTextLayout::computeSpacing(metrics, settings_, lines_, lengths_, maxExtent_);
}

ZptVec2f ZpText::getLineOrigin(int i) {
  if (cache_ == nullptr) return ZptVec2f(0, 0);
  CacheMetrics metrics(cache_, widest_);
  return ZpTextLayout::lineOrigin(metrics, settings_, lines_, extra_, i);
}

ZpBox2f ZpText::getLineBox(int i) {
  validateLineBoxes();
  // The index must name an existing line; validateLineBoxes has just made one box for each.
  return lineBoxes_[static_cast<size_t>(i)];
}

void ZpText::validateLineBoxes() {
  // The size is compared as well as the flag, so the boxes match the lines one to one before they
  // are indexed.
  if (lineBoxesValid_ && lineBoxes_.size() == lines_.size()) return;
  // A line without characters (an empty string, or one past the characters drawn) has
  // no box wherever it stands.
  if (cache_ != nullptr) {
    CacheMetrics metrics(cache_, widest_);
    ZpTextLayout::lineBoxes(metrics, settings_, lines_, extra_, lineBoxes_);
  } else {
    lineBoxes_.assign(lines_.size(), ZpBox2f());
  }
  lineBoxesValid_ = true;
}

void ZpText::extendBBox(ZpBox3f& box) {
  buildGeometry();
  validateLineBoxes();
  ZpBox2f all;
  all.makeEmpty();
  for (const ZpBox2f& line : lineBoxes_) {
    // Lines without contours, such as blank ones, are left out. If no line has a box, the caller's
    // box stays untouched.
    if (line.isEmpty()) continue;
    all.extend(line.getMin());
    all.extend(line.getMax());
  }
  if (all.isEmpty()) return;
  box.extend(ZptVec3f(all.getMin()[0], all.getMin()[1], 0));
  box.extend(ZptVec3f(all.getMax()[0], all.getMax()[1], 0));
}

void ZpText::destroyKelCaches() {
  // The cache may serve other Text nodes, so their render data is cleared along with this node's.
  if (cache_ != nullptr) cache_->clearRenderCaches();
  nodeChanged(kRebuild, this);
}

bool ZpText::withinGlyphVertexLimit() {
  ZpRenderer* const renderer = getSceneRenderer();
  // Without a renderer the higher quality is assumed, so the outline points are counted rather
  // than quads.
  int const quality = renderer == nullptr || renderer->getHighQualityText() != 0 ? 1 : 0;
  // The earlier answer holds while the quality is the same; setStrings and setFontStyle reset
  // countedQuality_ when the text or font changes.
  if (quality == countedQuality_) return withinLimit_;
  countedQuality_ = quality;
  // Every character drawn renders its glyph's face set: the outline's points, or a quad.
  int64_t vertices = 0;
  if (cache_ != nullptr && !cache_->getFonts().empty()) {
    for (const ZpTextLine& line : lines_) {
      for (int c = 0; c < line.count; ++c) {
        if (quality == 0) {
          // At the lower quality a character costs four vertices whatever its shape, so a
          // 10-character line adds 40.
          vertices += 4;
          continue;
        }
        for (const std::vector<ZptVec2f>& contour : cache_->getGlyph(ZpTextLayout::codeAt(line, c)).contours)
          vertices += static_cast<int64_t>(contour.size());
      }
    }
  }
  withinLimit_ = withinVertexLimit("Text", vertices);
  return withinLimit_;
}

// Nothing is built ahead: the words clear so that the next change climbs again.
void ZpText::buildGeometry() { setChangeWord(0); }

int32_t ZpText::collideGeometry(ZpCollisionManager*) { return 0; }

void ZpText::renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) {
  buildGeometry();
  if (!withinGlyphVertexLimit()) return;
  bool const textured = isTextured(appearance);
  validateLineBoxes();
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].count < 1) continue;
    const ZpBox2f& line = lineBoxes_[i];
    // A line with characters but an empty box is not culled; it goes on to draw.
    if (!line.isEmpty()) {
      ZpBox3f const box(ZptVec3f(line.getMin()[0], line.getMin()[1], 0),
                        ZptVec3f(line.getMax()[0], line.getMax()[1], 0));
      // The test gets a copy, so the renderer's own mask is the same for the next line.
      uint32_t mask = renderer->clipMask;
      if (box.isOutsideView(renderer->getModelViewProjectionMatrix(), mask) != 0) continue;
    }
    ZptVec2f const origin = getLineOrigin(static_cast<int>(i));
    renderer->pushCurrentMatrix();
    // Pushed under the same condition as it is popped below, and moved by the same offset as the
    // model matrix.
    if (textured) renderer->pushTextureMatrix();
    if (origin[0] != 0 || origin[1] != 0) {
      renderer->translateMatrix(origin[0], origin[1], 0);
      if (textured) renderer->translateTextureMatrix(origin[0], origin[1]);
    }
    draw(static_cast<int>(i), renderer, appearance);
    if (textured) renderer->popTextureMatrix();
    renderer->popMatrix();
  }
}

void ZpText::draw(int lineIndex, ZpRenderer* renderer, ZpAppearance* appearance) {
  if (cache_ == nullptr) return;
  // Set before each use because the cache is shared and another node may have set its own scene
  // manager.
  cache_->setSceneManager(getSceneMgr());
  cache_->drawLine(lines_[static_cast<size_t>(lineIndex)], settings_.horizontal, settings_.leftToRight,
                   settings_.topToBottom, getGap(lineIndex), renderer, appearance);
}

void ZpText::pickGeometry(ZpPickManager* manager) {
  if (manager->isCollisionPick() != 0 || cache_ == nullptr || !withinGlyphVertexLimit()) return;
  validateLineBoxes();
  cache_->setSceneManager(getSceneMgr());
  CacheMetrics metrics(cache_, widest_);
  float const g = metrics.maxAdvance(lines_);
  // The glyph step of vertical text, the same ascent plus descent that the layout uses. The pen
  // moves below must agree with boxOf in the layout, or picks would miss the drawn glyphs.
  float const height = cache_->getAscent() + cache_->getDescent();
  int32_t const lineCount = static_cast<int32_t>(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    const ZpTextLine& line = lines_[i];
    const ZpBox2f& lineBox = lineBoxes_[i];
    if (line.count < 1 || lineBox.isEmpty()) continue;
    ZpBox3f const box3(ZptVec3f(lineBox.getMin()[0], lineBox.getMin()[1], 0),
                       ZptVec3f(lineBox.getMax()[0], lineBox.getMax()[1], 0));
    if (manager->intersect(box3) == 0) continue;
    float const gap = getGap(static_cast<int>(i));
    ZptVec2f pen = getLineOrigin(static_cast<int>(i));
    for (int c = 0; c < line.count; ++c) {
      unsigned short const code = ZpTextLayout::codeAt(line, c);
      ZpGlyphFaceSet* const glyph = cache_->getGlyphFaceSet(code, nullptr);
      if (glyph == nullptr) continue;
      float const advance = glyph->advance[0];
      ZpBox2f test;
      if (settings_.horizontal) {
        if (!settings_.leftToRight) pen[0] -= advance;
        // A cheap strip test ahead of the glyph's faces, widened for outlines that reach past
        // their advance. With g = 1 and the pen at 2 it spans 1.9 to 3.1.
        test = ZpBox2f(ZptVec2f(pen[0] - 0.1f * g, lineBox.getMin()[1]), ZptVec2f(pen[0] + 1.1f * g, lineBox.getMax()[1]));
      } else {
        test = ZpBox2f(ZptVec2f(lineBox.getMin()[0], pen[1] - 0.5f * height),
                       ZptVec2f(lineBox.getMax()[0], pen[1] + 1.5f * height));
      }
      if (manager->intersect(test) != 0 && glyph->faceSet != nullptr) {
        // The face set is in glyph coordinates, so the pen position is pushed for the exact test
        // and popped again whether or not it hits.
        ZptMatrix translation;
        translation.setTranslate(ZptVec3f(pen[0], pen[1], 0));
        manager->push(translation);
        if (manager->intersect(glyph->faceSet) != 0)
          manager->registerPrimitive(0, static_cast<int32_t>(i) + c * lineCount, this);
        manager->pop();
      }
      if (settings_.horizontal) {
        if (settings_.leftToRight)
          pen[0] += gap + advance;
        else
          pen[0] -= gap;
      } else {
        pen[1] += settings_.topToBottom ? -(height + gap) : gap + height;
      }
    }
  }
}
