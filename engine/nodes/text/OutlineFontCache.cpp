/*
 * Turns the characters of one face list, size and language into what Text nodes draw, and shares
 * the result through a locked, process-wide registry. A character's outline is fetched from the
 * font manager once, scaled by the size and kept; face sets are built from it, while materials and
 * bitmaps are rasterised from the same font. The two draw functions walk a line and fill these
 * caches as they go. Face sets can be built only after setSceneManager, because the factory is
 * reached through it.
 */
#include "OutlineFontCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "KelBitmap.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelMaterial.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "KelTexture.h"
#include "KelView.h"
#include "ZpAppearance.h"
#include "ZpFontStyle.h"
#include "ZpBox2f.h"
#include "ZpImage.h"
#include "ZpLog.h"
#include "ZpMaterial.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpTextureNode.h"
#include "ZpWin32FontManager.h"

namespace {

constexpr uint32_t kMemoryWarning = 0xffffffffu;
constexpr const char* kMemoryText = "OutlineFontCache could not allocate memory";

struct Registry {
  std::mutex mutex;
  // Holds no references: a cache takes itself out in unref when its last reference goes.
  std::vector<OutlineFontCache*> caches;
};

Registry& registry()
{
  // Never deleted, so a cache released while static objects are being destroyed still finds the
  // mutex and the list.
  static Registry* r = new Registry;
  return *r;
}

unsigned short codeAt(const ZpTextLine& line, int i)
{
  // i must lie in 0..count-1, as nothing checks it. The bytes 0x20 0xAC give the code 0x20AC.
  return static_cast<unsigned short>((line.codes[2 * i] << 8) | line.codes[2 * i + 1]);
}

bool textured(ZpAppearance* appearance)
{
  ZpTextureNode* texture = appearance ? appearance->getTextureNode() : nullptr;
  // A texture node that reports 0 components counts as no texture.
  return texture && texture->getComponents() > 0;
}

// The appearance's diffuse colour, its Material brought up to date; 0.8 grey without one.
void diffuseOf(ZpAppearance* appearance, float rgb[3])
{
  // Written first, so that both early returns leave a usable colour.
  rgb[0] = rgb[1] = rgb[2] = 0.8f;
  if (!appearance) return;
  appearance->updateRenderState();
  ZpMaterial* material = appearance->getMaterialNode();
  if (!material) return;
  VbColor colour = material->getDiffuseColor();
  rgb[0] = colour[0];
  rgb[1] = colour[1];
  rgb[2] = colour[2];
}

uint32_t colourKey(const float rgb[3])
{
  uint32_t key = 0;
  // Clamped, then rounded to one byte per channel: 0.8 grey gives 204 three times, key 0xCCCCCC.
  // Colours that round alike share a key and so a bitmap.
  for (int i = 0; i < 3; ++i) key = (key << 8) | static_cast<uint32_t>(std::clamp(rgb[i], 0.0f, 1.0f) * 255.0f + 0.5f);
  return key;
}

template <class T>
T* make(KelFactory* factory, KelObjectType type)
{
  // The cast is unchecked, so T must be the class that type stands for. The caller holds a
  // reference to the result and has to release it.
  return factory ? static_cast<T*>(factory->create(static_cast<int>(type))) : nullptr;
}

}  // namespace

ZpGlyphFaceSet::~ZpGlyphFaceSet()
{
  // Null when the build gave up before a face set was made.
  if (faceSet) faceSet->release();
}

OutlineFontCache* OutlineFontCache::getOutlineFontCache()
{
  return getOutlineFontCache(kDefaultFaceName, 1.0f, "");
}

OutlineFontCache* OutlineFontCache::getOutlineFontCache(const ZpFontStyle* style)
{
  if (!style) return getOutlineFontCache();
  return getOutlineFontCache(style->getFaceName(), style->getSize(), style->getLanguage());
}

OutlineFontCache* OutlineFontCache::getOutlineFontCache(const VbString& faceName, float size, const VbString& language)
{
  Registry& r = registry();
  // Held over both search and registration, so two threads asking for the same key cannot each
  // create a cache.
  std::lock_guard<std::mutex> lock(r.mutex);
  for (OutlineFontCache* cache : r.caches)
    if (cache->mFaceName == faceName && cache->mSize == size && cache->mLanguage == language) {
      // Taken while the lock is held, so an unref on another thread sees this reference before it
      // decides whether its own is the last.
      cache->ref();
      return cache;
    }
  // The constructor runs under the registry's lock and must not take it again, as std::mutex is
  // not recursive.
  auto* cache = new (std::nothrow) OutlineFontCache(faceName, size, language);
  if (!cache) {
    ZpLog::postWarn(kMemoryWarning, "%s", kMemoryText);
    return nullptr;
  }
  cache->ref();
  r.caches.push_back(cache);
  return cache;
}

OutlineFontCache::OutlineFontCache(const VbString& faceName, float size, const VbString& language)
    : mFaceName(faceName), mLanguage(language), mSize(size)
{
  // The default face is tried only when no name of the list gave a font.
  if (!findFonts(mFaceName) && !findFonts(kDefaultFaceName))
    ZpLog::postLog(0x4000055cu, "Couldn't find default font!");
  // A fallback that adds up to the size; it stays when there is no font or the font has no
  // metrics.
  mAscent = 0.66f * mSize;
  mDescent = 0.34f * mSize;
  if (mFonts.empty()) return;
  ZpWin32FontManager* fonts = getFontManager();
  if (ZpFontMetrics* metrics = fonts->getFontMetrics(mFonts.back())) {
    // The metrics count in hundredths of the size: an ascent of 89 at size 2 gives 1.78.
    mAscent = mSize * static_cast<float>(metrics->ascent) * 0.01f;
    mDescent = mSize * static_cast<float>(metrics->descent) * 0.01f;
    fonts->freeFontMetrics(metrics);
  }
}

void OutlineFontCache::unref()
{
  {
    // Under the registry's lock, so that no lookup hands out a cache on its way out.
    std::lock_guard<std::mutex> lock(registry().mutex);
    bool last = getRefCount() <= 1;
    // Only lowers the count. Deleting here would run the destructor, which locks the registry's
    // mutex itself, while this block still holds it.
    unrefNoDelete();
    if (!last) return;
    std::vector<OutlineFontCache*>& caches = registry().caches;
    caches.erase(std::remove(caches.begin(), caches.end(), this), caches.end());
  }
  delete this;
}

OutlineFontCache::~OutlineFontCache()
{
  clearRenderCaches();
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (HFONT font : mFonts) {
    // This cache has already left the registry, so a handle found there belongs to another cache
    // that still draws with it; it is deleted only when no other cache has it.
    bool shared = false;
    for (OutlineFontCache* other : r.caches)
      shared = shared || std::find(other->mFonts.begin(), other->mFonts.end(), font) != other->mFonts.end();
    if (!shared) getFontManager()->deleteFont(font);
  }
}

bool OutlineFontCache::findFonts(const VbString& faceList)
{
  ZpWin32FontManager* fonts = getFontManager();
  const std::string& list = faceList.str();
  size_t start = 0;
  // Splits at each ';': for "A;BC" the first turn ends at 1 and tries "A", the second starts at 2,
  // finds no separator and tries "BC". A name that is not found costs a warning and the search
  // goes on.
  for (;;) {
    size_t end = list.find(';', start);
    std::string name = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (HFONT font = fonts->createFont(name.c_str(), mLanguage, 0))
      mFonts.push_back(font);
    else
      ZpLog::postWarn(0x80000559u, "Unable to find font '%s'", name.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return !mFonts.empty();
}

const ZpGlyphOutline& OutlineFontCache::getGlyph(unsigned short code)
{
  return cachedGlyph(code).outline;
}

const OutlineFontCache::CachedGlyph& OutlineFontCache::cachedGlyph(unsigned short code)
{
  // Without fonts the one empty glyph is reset and handed out, and nothing is stored.
  if (mFonts.empty()) {
    mEmptyGlyph = CachedGlyph{};
    mEmptyGlyph.box.makeEmpty();
    return mEmptyGlyph;
  }
  // A slot stays null until its character is first made, so codes below 256 may still fall through
  // to the map.
  if (code < mLatin.size() && mLatin[code] != nullptr) return *mLatin[code];
  auto found = mOutlines.find(code);
  if (found != mOutlines.end()) return found->second;
  CachedGlyph glyph;
  glyph.box.makeEmpty();
  ZpWin32FontManager* fonts = getFontManager();
  // A character without an outline is stored as an empty glyph too, so the font manager is not
  // asked for it again.
  if (ZpGlyphOutline* outline = fonts->getGlyphOutline(mFonts.front(), code)) {
    glyph.outline.advance = outline->advance;
    glyph.outline.advance *= mSize;
    glyph.outline.contours = std::move(outline->contours);
    for (std::vector<ZptVec2f>& contour : glyph.outline.contours)
      for (ZptVec2f& point : contour) {
        point *= mSize;
        glyph.box.extend(point);
      }
    fonts->freeGlyphOutline(outline);
  }
  // A std::map never moves its elements, so the references handed out and the pointers in mLatin
  // stay valid as more characters are added.
  const CachedGlyph& made = mOutlines.emplace(code, std::move(glyph)).first->second;
  if (code < mLatin.size()) mLatin[code] = &made;
  return made;
}

ZptVec2f OutlineFontCache::getAdvance(unsigned short code)
{
  return mFonts.empty() ? ZptVec2f(0, 0) : getGlyph(code).advance;
}

float OutlineFontCache::getStringWidth(const ZpTextLine& line)
{
  float width = 0;
  // Advances only; spacing between characters is not included.
  for (int i = 0; i < line.count; ++i) width += getAdvance(codeAt(line, i))[0];
  return width;
}

float OutlineFontCache::getMaxAdvance(const ZpTextLine* lines, int lineCount)
{
  float widest = 0;
  // A null lines pointer gives 0 whatever lineCount says.
  for (int l = 0; lines && l < lineCount; ++l)
    for (int i = 0; i < lines[l].count; ++i) widest = std::max(widest, getAdvance(codeAt(lines[l], i))[0]);
  return widest;
}

ZpBox2f& OutlineFontCache::extendGlyphBox(unsigned short code, ZpBox2f& box)
{
  // Replaces what box held, so a caller that wants a union has to merge the result itself.
  box = cachedGlyph(code).box;
  return box;
}

void OutlineFontCache::getGlyphMetrics(unsigned short code, ZptVec2f& advance, ZpBox2f& box)
{
  const CachedGlyph& glyph = cachedGlyph(code);
  advance = mFonts.empty() ? ZptVec2f(0, 0) : glyph.outline.advance;
  box = glyph.box;
}

ZpGlyphFaceSet* OutlineFontCache::getGlyphFaceSet(unsigned short code, ZpAppearance* appearance)
{
  bool withTexture = !appearance || textured(appearance);
  // Quads always carry texture coordinates: one record serves both.
  if (!mHighQuality) withTexture = true;
  auto key = std::make_pair(code, withTexture);
  auto found = mFaceSets.find(key);
  // The map keeps ownership: the pointer ends with clearRenderCaches or when drawLine switches
  // quality.
  if (found != mFaceSets.end()) return found->second.get();
  if (mFonts.empty()) return nullptr;
  ZpGlyphFaceSet* record = buildFaceSet(code, withTexture);
  // A failure is not stored, so a later call tries again, for example once a scene manager has
  // been set.
  if (!record) return nullptr;
  mFaceSets.emplace(key, std::unique_ptr<ZpGlyphFaceSet>(record));
  return record;
}

ZpGlyphFaceSet* OutlineFontCache::buildFaceSet(unsigned short code, bool withTexture)
{
  const ZpGlyphOutline& glyph = getGlyph(code);
  auto record = std::make_unique<ZpGlyphFaceSet>();
  record->advance = glyph.advance;
  float h = height();
  if (mHighQuality) {
    int index = 0;
    for (const std::vector<ZptVec2f>& contour : glyph.contours) {
      for (const ZptVec2f& p : contour) {
        record->coordinates.insert(record->coordinates.end(), {p[0], p[1], 0.0f});
        // Both directions are divided by the line height, so the texture keeps its proportions: at
        // height 2 the point (1, 0.5) gets (0.5, 0.25).
        if (withTexture) record->texCoords.insert(record->texCoords.end(), {p[0] / h, p[1] / h});
        record->coordIndex.push_back(index++);
      }
      // -1 closes the polygon, and each contour is a face of its own. Two triangles give 0 1 2 -1
      // 3 4 5 -1 with the normal indices 0 0.
      record->coordIndex.push_back(-1);
      record->normalIndex.push_back(0);
    }
  } else {
    float a = glyph.advance[0];
    // Corners run bottom left, top left, top right, bottom right. An advance of 1 at height 2 puts
    // the right edge at s = 0.5.
    record->coordinates = {0, 0, 0, 0, h, 0, a, h, 0, a, 0, 0};
    record->texCoords = {0, 0, 0, 1, a / h, 1, a / h, 0};
    record->coordIndex = {0, 1, 2, 3};
    record->normalIndex = {0};
  }

  ZpRenderer* renderer = mSceneManager ? mSceneManager->getRenderer() : nullptr;
  KelFactory* factory = renderer ? renderer->getFactory() : nullptr;
  if (!factory) return nullptr;
  KelFaceSet* faceSet = make<KelFaceSet>(factory, KelObjectType::FaceSet);
  KelCoordinates* coordinates = make<KelCoordinates>(factory, KelObjectType::Coordinates);
  // Either object can fail alone, so whichever was made is released.
  if (!faceSet || !coordinates) {
    ZpLog::postWarn(kMemoryWarning, "%s", kMemoryText);
    if (faceSet) faceSet->release();
    if (coordinates) coordinates->release();
    return nullptr;
  }
  // From here on the record's destructor releases the face set.
  record->faceSet = faceSet;
  int points = static_cast<int>(record->coordinates.size() / 3);
  // A character without contours still gets a record, with null data and zero counts, because
  // drawLine needs its advance.
  coordinates->setData(points ? record->coordinates.data() : nullptr, points);
  faceSet->setCoordinates(coordinates);
  coordinates->release();
  int mask = KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid;
  // Normals and texture coordinates are optional: if one cannot be made, the face set is finished
  // without it.
  if (KelNormals* normals = make<KelNormals>(factory, KelObjectType::Normals)) {
    normals->setData(record->normal, 1);
    faceSet->setNormals(normals);
    normals->release();
    mask |= KelFaceSet::kNormalPerVertex;
  }
  if (!record->texCoords.empty()) {
    if (KelTexCoords* texCoords = make<KelTexCoords>(factory, KelObjectType::TexCoords)) {
      texCoords->setData(record->texCoords.data(), static_cast<int>(record->texCoords.size() / 2));
      faceSet->setTexCoords(texCoords);
      texCoords->release();
    }
  }
  // Every contour a possibly concave, two-sided polygon with one normal per face.
  faceSet->setFlags(0, mask);
  faceSet->setFlags(KelFaceSet::kPrimitive | KelFaceSet::kGlyph, KelFaceSet::kPrimitive | KelFaceSet::kGlyph);
  faceSet->setCoordIndex(record->coordIndex.empty() ? nullptr : record->coordIndex.data(),
                         static_cast<int>(record->coordIndex.size()));
  faceSet->setNormalIndex(record->normalIndex.empty() ? nullptr : record->normalIndex.data(),
                          static_cast<int>(record->normalIndex.size()));
  return record.release();
}

KelMaterial* OutlineFontCache::getGlyphMaterial(unsigned short code, ZpAppearance* appearance, ZpRenderer* renderer)
{
  float colour[3];
  diffuseOf(appearance, colour);
  auto found = mMaterials.find(code);
  if (found != mMaterials.end()) {
    // One material per character serves all appearances, so the colour is set again on every call.
    // A returned material has to be drawn before the next request for the same character recolours
    // it.
    found->second->setDiffuseColor(colour);
    return found->second;
  }
  if (mFonts.empty() || !renderer) return nullptr;
  int width = 0, height = 0;
  // Rasterised in white, so that the texture fits any colour and the material alone carries the
  // diffuse one.
  std::unique_ptr<unsigned char[]> pixels =
      getFontManager()->makeTextBitmap(mFonts.front(), code, 1.0f, 1.0f, 1.0f, &width, &height);
  if (!pixels) return nullptr;
  ZpImage image(ZpImage::kBottomUp, pixels.get(), width, height, ZpImage::kRGBA, 1);
  // Cut the glyph out of its quad: opaque shapes ignore graded alpha, which would draw every
  // glyph on a black box.
  image.setProperty(ZpImage::kBinaryAlpha, 1);
  bool noRoom = false;
  KelTexture* texture = renderer->createTexture(&image, &noRoom);
  KelMaterial* material = make<KelMaterial>(renderer->getFactory(), KelObjectType::Material);
  if (!texture || !material) {
    // No room in the world's textures is told for the world, on its own line.
    if (!noRoom) ZpLog::postWarn(kMemoryWarning, "%s", kMemoryText);
    if (texture) texture->release();
    if (material) material->release();
    return nullptr;
  }
  material->setDiffuseColor(colour);
  material->setTexture(texture);
  texture->release();
  mMaterials.emplace(code, material);
  return material;
}

KelBitmap* OutlineFontCache::getGlyphBitmap(unsigned short code, ZpAppearance* appearance, ZpRenderer* renderer)
{
  float colour[3];
  diffuseOf(appearance, colour);
  uint32_t key = colourKey(colour);
  // Here the colour is part of the pixels, so unlike the materials each colour needs a bitmap of
  // its own.
  std::vector<std::pair<uint32_t, KelBitmap*>>& kept = mBitmaps[code];
  for (const auto& [keptColour, bitmap] : kept)
    if (keptColour == key) return bitmap;
  if (mFonts.empty() || !renderer) return nullptr;
  int width = 0, height = 0;
  std::unique_ptr<unsigned char[]> pixels =
      getFontManager()->makeTextBitmap(mFonts.front(), code, colour[0], colour[1], colour[2], &width, &height);
  KelBitmap* bitmap = make<KelBitmap>(renderer->getFactory(), KelObjectType::Bitmap);
  if (!pixels || !bitmap) {
    ZpLog::postWarn(kMemoryWarning, "%s", kMemoryText);
    if (bitmap) bitmap->release();
    return nullptr;
  }
  ZpImage image(ZpImage::kBottomUp, pixels.get(), width, height, ZpImage::kRGBA, 1);
  // drawBitmapLine steps and places glyphs in cells of kBitmapSize, so every bitmap is brought to
  // exactly that size.
  if (image.resizeImage(kBitmapSize, kBitmapSize) != 1) {
    ZpLog::postWarn(kMemoryWarning, "%s", kMemoryText);
    bitmap->release();
    return nullptr;
  }
  bitmap->setImage(image.data, kBitmapSize, kBitmapSize);
  // Drops the bitmap made first, not the one used least: with four kept, a fifth colour releases
  // the first. It comes after the new bitmap is complete, so a failure above costs no kept one.
  if (kept.size() >= kColoursPerCharacter) {
    kept.front().second->release();
    kept.erase(kept.begin());
  }
  kept.emplace_back(key, bitmap);
  return bitmap;
}

void OutlineFontCache::drawLine(const ZpTextLine& line, bool horizontal, bool leftToRight, bool topToBottom,
                                float spacing, ZpRenderer* renderer, ZpAppearance* appearance)
{
  if (!renderer) return;
  bool withTexture = textured(appearance);
  int highQuality = renderer->getHighQualityText();
  if (highQuality != mHighQuality) {
    // Polygons and quads are stored under the same kind of key, so records of the old quality
    // would be taken for the new one.
    mFaceSets.clear();
    mHighQuality = highQuality;
  }
  // Low-quality quads show their own glyph image, so the texture matrix follows the glyphs only
  // when the contours carry the appearance's texture.
  bool moveTexture = withTexture && mHighQuality;
  KelView* view = renderer->getView();
  auto move = [&](float x, float y) {
    // Nothing here undoes the moves: after the line the matrices stand at its end, and a caller
    // that needs the old origin must save it.
    renderer->translateMatrix(x, y, 0);
    if (moveTexture) renderer->translateTextureMatrix(x, y);
  };
  auto drawGlyph = [&](unsigned short code, ZpGlyphFaceSet* glyph) {
    if (!mHighQuality) {
      KelMaterial* material = getGlyphMaterial(code, appearance, renderer);
      if (view) view->setMaterial(material);
    }
    if (view) glyph->faceSet->render(view);
  };
  float h = height();
  for (int i = 0; i < line.count; ++i) {
    unsigned short code = codeAt(line, i);
    ZpGlyphFaceSet* glyph = getGlyphFaceSet(code, appearance);
    // A character without a record is passed over without any move, so the next one takes its
    // place.
    if (!glyph) continue;
    float advance = glyph->advance[0];
    if (horizontal && leftToRight) {
      drawGlyph(code, glyph);
      move(advance + spacing, 0);
    } else if (horizontal) {
      // Moves before drawing, so that the glyph ends where the previous one began: with advance
      // 0.5 and spacing 0.1 the first covers -0.5 to 0 and the next one ends at -0.6.
      move(-advance, 0);
      drawGlyph(code, glyph);
      move(-spacing, 0);
    } else {
      drawGlyph(code, glyph);
      // Columns step by the line height, not the advance: height 1 and spacing 0.2 move each glyph
      // by 1.2.
      move(0, topToBottom ? -h - spacing : h + spacing);
    }
  }
}

void OutlineFontCache::drawBitmapLine(const ZpTextLine& line, bool horizontal, bool leftToRight, bool topToBottom,
                                      const VbString& major, const VbString& minor, float spacing, int lineIndex,
                                      ZpRenderer* renderer, ZpAppearance* appearance)
{
  KelView* view = renderer ? renderer->getView() : nullptr;
  if (!view) return;
  view->setRasterPosition(0, 0);
  auto start = [&](const VbString& justify) {
    // Three characters are 96 pixels long, so MIDDLE starts at -48 and END at -96; any other word
    // starts at 0.
    if (justify == "MIDDLE") return static_cast<float>((-line.count * kBitmapSize) / 2);
    if (justify == "END") return static_cast<float>(-line.count * kBitmapSize);
    return 0.0f;
  };
  // Offsets accumulate on the raster position: each glyph's is relative to the one
  // before, and a glyph without a bitmap passes its move on. Window rows grow downwards,
  // so later lines and the glyphs of a top-to-bottom column move down.
  float dx, dy, stepX = 0, stepY = 0;
  if (horizontal) {
    dx = start(major);
    dy = static_cast<float>(lineIndex * kBitmapSize);
    stepX = leftToRight ? spacing + kBitmapSize : -spacing - kBitmapSize;
  } else {
    dx = static_cast<float>(lineIndex * kBitmapSize);
    dy = start(minor);
    stepY = topToBottom ? spacing + kBitmapSize : -kBitmapSize - spacing;
  }
  for (int i = 0; i < line.count; ++i) {
    if (i > 0) {
      dx += stepX;
      dy += stepY;
    }
    KelBitmap* bitmap = getGlyphBitmap(codeAt(line, i), appearance, renderer);
    // dx and dy are not reset here, so with a step of 34 the glyph after a missing one moves by
    // 68.
    if (!bitmap) continue;
    bitmap->setOffsets(dx, dy, kBitmapSize, kBitmapSize);
    bitmap->draw(view);
    dx = dy = 0;
  }
}

void OutlineFontCache::clearRenderCaches()
{
  // Materials and bitmaps are raw pointers with one reference each, released by hand before their
  // maps are emptied; face-set records release theirs in their destructor. Pointers handed out
  // earlier must not be used after this.
  for (auto& [code, material] : mMaterials) material->release();
  mMaterials.clear();
  for (auto& [code, kept] : mBitmaps)
    for (auto& [colour, bitmap] : kept) bitmap->release();
  mBitmaps.clear();
  mFaceSets.clear();
}
