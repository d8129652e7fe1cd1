#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "VbString.h"
#include "ZpBox2f.h"
#include "ZpGlyphOutline.h"
#include "ZpRefCount.h"
#include "ZptVec2f.h"
#include "ZsWin32Types.h"

class KelBitmap;
class KelFaceSet;
class KelMaterial;
class ZpAppearance;
class ZpFontStyle;
class ZpRenderer;
class ZpSceneManager;

// One line of text: count 16-bit codes held as big-endian byte pairs.
struct ZpTextLine {
  const unsigned char* codes = nullptr;
  int count = 0;
};

// A glyph's render geometry: its contours as polygons (or its quad in low quality), the
// arrays the face set was given, and the advance to the next glyph.
struct ZpGlyphFaceSet {
  ZpGlyphFaceSet() = default;
  ~ZpGlyphFaceSet();
  ZpGlyphFaceSet(ZpGlyphFaceSet const&) = delete;
  ZpGlyphFaceSet& operator=(ZpGlyphFaceSet const&) = delete;

  std::vector<float> coordinates;  // x, y, 0 per point
  std::vector<float> texCoords;    // s, t per point; empty without
  float normal[3] = {0, 0, 1};
  std::vector<int> coordIndex;
  std::vector<int> normalIndex;
  KelFaceSet* faceSet = nullptr;  // one reference
  ZptVec2f advance;
};

// What Text nodes draw from one font at one size: the fonts found for a face list, the
// ascent and descent in scene units, and per character its outline, its render face set
// (filled polygons, or a textured quad in low quality), its quad's material and its
// 32 x 32 screen bitmaps. Caches with an equal face list, size and language are shared.
// Used on the scene's transaction thread; the registry of caches is locked, as every
// scene has its own thread.
class OutlineFontCache : public ZpRefCount {
public:
  static constexpr const char* kDefaultFaceName = "Times New Roman";

  // The registered cache of the key with a reference added, else a new one with one
  // reference. faceName is a ';'-separated list; null when memory runs out.
  static OutlineFontCache* getOutlineFontCache(const VbString& faceName, float size, const VbString& language);
  // The default face at size 1.
  static OutlineFontCache* getOutlineFontCache();
  // The FontStyle's face name, size and language; the default face at size 1 without one.
  static OutlineFontCache* getOutlineFontCache(const ZpFontStyle* style);

  // The last release leaves the registry and destroys the cache.
  void unref() override;

  const VbString& getFaceName() const { return mFaceName; }
  const VbString& getLanguage() const { return mLanguage; }
  float getSize() const { return mSize; }
  float getAscent() const { return mAscent; }
  float getDescent() const { return mDescent; }
  // The fonts found for the face list, in its order; empty when even the default failed.
  const std::vector<HFONT>& getFonts() const { return mFonts; }
  // Gives the renderer and its factory to the face-set builds; set before each draw.
  void setSceneManager(ZpSceneManager* sceneManager) { mSceneManager = sceneManager; }

  // The outline scaled by the size; an empty glyph for a character without one.
  const ZpGlyphOutline& getGlyph(unsigned short code);
  ZptVec2f getAdvance(unsigned short code);
  float getStringWidth(const ZpTextLine& line);
  // The widest advance over the characters of a text node's lines, at least 0.
  float getMaxAdvance(const ZpTextLine* lines, int lineCount);
  // box made empty, then extended by the glyph's contour points.
  ZpBox2f& extendGlyphBox(unsigned short code, ZpBox2f& box);
  // getAdvance and extendGlyphBox in one look-up.
  void getGlyphMetrics(unsigned short code, ZptVec2f& advance, ZpBox2f& box);

  // The character's face set, with texture coordinates unless the appearance has no
  // texture; one record per character and texturing. Null when none could be made.
  ZpGlyphFaceSet* getGlyphFaceSet(unsigned short code, ZpAppearance* appearance);
  // The quad's material in low quality, given the appearance's diffuse colour.
  KelMaterial* getGlyphMaterial(unsigned short code, ZpAppearance* appearance, ZpRenderer* renderer);
  // The character's 32 x 32 bitmap in the appearance's diffuse colour; a few colours per
  // character are kept.
  KelBitmap* getGlyphBitmap(unsigned short code, ZpAppearance* appearance, ZpRenderer* renderer);

  // Draws the line glyph by glyph from the current model origin, moving it along.
  void drawLine(const ZpTextLine& line, bool horizontal, bool leftToRight, bool topToBottom, float spacing,
                ZpRenderer* renderer, ZpAppearance* appearance);
  // Draws the line as screen bitmaps from the raster position of the model origin; spacing
  // in pixels, major and minor justification as a Text's FontStyle gives them.
  void drawBitmapLine(const ZpTextLine& line, bool horizontal, bool leftToRight, bool topToBottom, const VbString& major,
                      const VbString& minor, float spacing, int lineIndex, ZpRenderer* renderer,
                      ZpAppearance* appearance);
  // Lets go of every render object; the outlines stay.
  void clearRenderCaches();

  static constexpr int kBitmapSize = 32;
  static constexpr size_t kColoursPerCharacter = 4;

private:
  OutlineFontCache(const VbString& faceName, float size, const VbString& language);
  ~OutlineFontCache() override;

  // A glyph's outline with the box of its points, made once.
  struct CachedGlyph {
    ZpGlyphOutline outline;
    ZpBox2f box;
  };

  bool findFonts(const VbString& faceList);
  const CachedGlyph& cachedGlyph(unsigned short code);
  ZpGlyphFaceSet* buildFaceSet(unsigned short code, bool textured);
  float height() const { return mAscent + mDescent; }

  VbString mFaceName;
  VbString mLanguage;
  float mSize = 1.0f;
  float mAscent = 0.66f;
  float mDescent = 0.34f;
  int mHighQuality = 1;
  ZpSceneManager* mSceneManager = nullptr;
  std::vector<HFONT> mFonts;
  CachedGlyph mEmptyGlyph;
  std::map<unsigned short, CachedGlyph> mOutlines;
  // The glyphs of the first 256 codes once made, found without a search: a long text
  // asks for each of its characters several times while it is laid out.
  std::array<const CachedGlyph*, 256> mLatin{};
  std::map<std::pair<unsigned short, bool>, std::unique_ptr<ZpGlyphFaceSet>> mFaceSets;
  std::map<unsigned short, KelMaterial*> mMaterials;
  // Per character its bitmaps by 0xRRGGBB colour, oldest first.
  std::map<unsigned short, std::vector<std::pair<uint32_t, KelBitmap*>>> mBitmaps;
};
