/*
 * Tests the outline font cache in two ways. The plain tests check which caches are shared, which
 * fonts a face list yields and how text measures; the scene tests draw through a renderer on a
 * recording back-end and compare the calls it logged. Scene tests do their cache and renderer work
 * inside onWorker, and call take both to read the log and to drop entries left by earlier steps.
 * Caches are reference counted, so a test gives back what it took, by hand or through the Cache
 * guard. The expected file names mean that the DejaVu fonts must stand in for Arial, Courier New
 * and Times New Roman.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OutlineFontCache.h"
#include "ZpAppearance.h"
#include "ZpBox2f.h"
#include "ZpLogEcho.h"
#include "ZpWin32FontManager.h"
#include "ZsFontFace.h"
#include "ZsGdiObject.h"
#include "support/EchoedLog.h"
#include "support/GeometryScene.h"
#include "support/RendererTestSupport.h"

namespace {

using namespace geometrytest;

// A line of text as the caches take it: 2-byte big-endian codes that outlive the line.
class Text {
public:
  explicit Text(std::u16string const& text)
  {
    for (char16_t c : text) {
      // High byte first, the order in which codesToWide reads: 'W' becomes 0x00 0x57.
      mCodes.push_back(static_cast<unsigned char>(c >> 8));
      mCodes.push_back(static_cast<unsigned char>(c & 0xFF));
    }
  }
  // Points into mCodes, so the Text must outlive the line; a temporary lasts only to the end of
  // its full expression. The count is in codes: 6 bytes make 3.
  ZpTextLine line() const { return ZpTextLine{mCodes.data(), static_cast<int>(mCodes.size() / 2)}; }

private:
  std::vector<unsigned char> mCodes;
};

// A cache reference given back at the end of the scope.
class Cache {
public:
  explicit Cache(OutlineFontCache* cache) : mCache(cache) {}
  ~Cache()
  {
    if (mCache) mCache->unref();
  }
  // A copy would give the same reference back twice.
  Cache(Cache const&) = delete;
  Cache& operator=(Cache const&) = delete;
  OutlineFontCache* operator->() const { return mCache; }
  OutlineFontCache* get() const { return mCache; }

private:
  OutlineFontCache* mCache;
};

// The bare file name behind a font handle, or an empty string when the handle is no font or has no
// face.
std::string fileOf(HFONT font)
{
  auto object = ZsGdiObject::getAs<ZsFont>(font);
  return object && object->face() ? std::filesystem::path(object->face()->file()).filename().string() : "";
}

bool contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

TEST(OutlineFontCache, EqualKeysShareOneCache)
{
  // Held as plain pointers rather than in Cache, because the test releases them one at a time and
  // checks the count in between.
  OutlineFontCache* a = OutlineFontCache::getOutlineFontCache("Arial", 1.0f, "");
  OutlineFontCache* b = OutlineFontCache::getOutlineFontCache("Arial", 1.0f, "");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->getRefCount(), 2);
  struct Other {
    const char* face;
    float size;
    const char* language;
  };
  // Each row changes one part of the key. The size differs by only 0.0001, "arial" only in case,
  // and "Arial;Arial" names the same face twice, yet each must get a cache of its own.
  for (Other other : {Other{"Arial", 1.0001f, ""}, Other{"Arial", 1.0f, "xx"}, Other{"arial", 1.0f, ""},
                      Other{"Arial;Arial", 1.0f, ""}}) {
    SCOPED_TRACE(std::string(other.face) + " " + std::to_string(other.size) + " " + other.language);
    Cache different(OutlineFontCache::getOutlineFontCache(other.face, other.size, other.language));
    EXPECT_NE(different.get(), a);
    EXPECT_EQ(different->getRefCount(), 1);
  }
  b->unref();
  EXPECT_EQ(a->getRefCount(), 1);
  a->unref();
  // Looks at the count, not the address, since a new cache may be allocated where the old one was.
  Cache fresh(OutlineFontCache::getOutlineFontCache("Arial", 1.0f, ""));
  EXPECT_EQ(fresh->getRefCount(), 1) << "the last release took the cache out of the registry";

  Cache defaults(OutlineFontCache::getOutlineFontCache());
  EXPECT_EQ(defaults->getFaceName(), "Times New Roman");
  EXPECT_EQ(defaults->getSize(), 1.0f);
  EXPECT_EQ(defaults->getLanguage(), "");
  ASSERT_EQ(defaults->getFonts().size(), 1u);
  EXPECT_EQ(fileOf(defaults->getFonts()[0]), "DejaVuSerif.ttf");
}

TEST(OutlineFontCache, FaceListGlyphsFromTheFirstFontMetricsFromTheLast)
{
  // Must exist before the cache is fetched, as the warning about the missing face is logged during
  // that call.
  EchoedLog log;
  Cache cache(OutlineFontCache::getOutlineFontCache("Courier New;No Such Face;Arial", 2.0f, ""));
  std::string text = log.text();
  EXPECT_TRUE(contains(text, "[warning 0x80000559] Unable to find font 'No Such Face'")) << text;
  const std::vector<HFONT>& fonts = cache->getFonts();
  // A face that cannot be found is dropped, not replaced: three names leave two fonts.
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fileOf(fonts[0]), "DejaVuSansMono.ttf");
  EXPECT_EQ(fileOf(fonts[1]), "DejaVuSans.ttf");

  // Glyphs: the monospaced face's, scaled by the size.
  EXPECT_FLOAT_EQ(cache->getAdvance('i')[0], cache->getAdvance('W')[0]);
  // The manager's outline is for a cell height of 1, so the cache's advance at size 2 is twice as
  // large. freeGlyphOutline is a plain delete, so a unique_ptr may own the outline.
  std::unique_ptr<ZpGlyphOutline> mono(getFontManager()->getGlyphOutline(fonts[0], 'W'));
  ASSERT_NE(mono, nullptr);
  EXPECT_FLOAT_EQ(cache->getAdvance('W')[0], 2.0f * mono->advance[0]);
  // In a monospaced face "Wii" is as wide as three times 'W', with nothing added between the
  // glyphs.
  EXPECT_FLOAT_EQ(cache->getStringWidth(Text(u"Wii").line()), 3.0f * cache->getAdvance('W')[0]);
  EXPECT_EQ(cache->getStringWidth(Text(u"").line()), 0.0f);
  ZpBox2f box;
  cache->extendGlyphBox('I', box);
  // 'I' stands on the baseline, so its box starts at 0.
  EXPECT_FLOAT_EQ(box.getMin()[1], 0.0f);
  EXPECT_GT(box.getMax()[1], 1.0f) << "a capital of a font of size 2";
  EXPECT_LT(box.getMax()[1], 2.0f);

  // Metrics: the last face's.
  std::unique_ptr<ZpFontMetrics> last(getFontManager()->getFontMetrics(fonts[1]));
  ASSERT_NE(last, nullptr);
  // Font metrics are whole percentages of the cell height: an ascent of 78 at size 2 would give 2
  // * 78 * 0.01 = 1.56.
  EXPECT_FLOAT_EQ(cache->getAscent(), 2.0f * static_cast<float>(last->ascent) * 0.01f);
  EXPECT_FLOAT_EQ(cache->getDescent(), 2.0f * static_cast<float>(last->descent) * 0.01f);
}

TEST(OutlineFontCache, UnknownFacesFallBackToTheDefaultFace)
{
  EchoedLog log;
  Cache cache(OutlineFontCache::getOutlineFontCache("Nowhere Sans;Nowhere Serif", 1.0f, "en"));
  std::string text = log.text();
  EXPECT_TRUE(contains(text, "Unable to find font 'Nowhere Sans'")) << text;
  EXPECT_TRUE(contains(text, "Unable to find font 'Nowhere Serif'")) << text;
  EXPECT_FALSE(contains(text, "Couldn't find default font!"));
  // The default face is added once, not once for each name that failed.
  ASSERT_EQ(cache->getFonts().size(), 1u);
  EXPECT_EQ(fileOf(cache->getFonts()[0]), "DejaVuSerif.ttf");
  // The outer edge and the hole.
  EXPECT_EQ(cache->getGlyph('O').contours.size(), 2u);
}

// Without any font at all (fontconfig given an empty configuration, in a process of its
// own) the cache logs it and draws nothing.
TEST(OutlineFontCacheDeathTest, WithoutAnyFontTheCacheHasEmptyGlyphs)
{
  // This style runs the test binary anew for the child, so fontconfig has not yet been set up
  // there when the variable below is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    // The process number keeps test runs at the same time from sharing one file.
    std::string config = std::filesystem::temp_directory_path() / ("halvorn-nofonts-" + std::to_string(getpid()) + ".conf");
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    // Has to come before the first font request, since fontconfig reads its configuration when it
    // is first used.
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    // EXPECT_EXIT matches its pattern against the child's stderr, so the log must be echoed.
    ZpLogEcho::set(true);
    OutlineFontCache* cache = OutlineFontCache::getOutlineFontCache("Arial", 2.0f, "");
    // Everything is folded into one bool because the parent sees only the exit code and stderr.
    // Without a font the ascent and descent fall back to 0.66 and 0.34 of the size, here 1.32 and
    // 0.68, which together make up the full size of 2.
    bool empty = cache->getFonts().empty() && cache->getGlyph('A').contours.empty() &&
                 cache->getAdvance('A')[0] == 0.0f && cache->getStringWidth(Text(u"AB").line()) == 0.0f &&
                 cache->getAscent() == 0.66f * 2.0f && cache->getDescent() == 0.34f * 2.0f &&
                 cache->getGlyphFaceSet('A', nullptr) == nullptr;
    // std::exit does not unwind the stack, so the reference and the file are given up by hand
    // before it.
    cache->unref();
    std::filesystem::remove(config);
    std::exit(empty ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "Unable to find font 'Arial'.*Unable to find font 'Times New Roman'.*"
              "\\[log 0x4000055c\\] Couldn't find default font!");
}

TEST(OutlineFontCache, MaxAdvanceComesFromEachNodesOwnLines)
{
  Cache cache(OutlineFontCache::getOutlineFontCache("Arial", 1.0f, ""));
  // Named variables, because the line arrays below point into their codes.
  Text narrow(u"ii"), wide(u"WW"), other(u"i");
  ZpTextLine first[] = {narrow.line()};
  ZpTextLine second[] = {other.line(), wide.line()};
  float i = cache->getAdvance('i')[0], w = cache->getAdvance('W')[0];
  ASSERT_LT(i, w);
  EXPECT_FLOAT_EQ(cache->getMaxAdvance(first, 1), i);
  EXPECT_FLOAT_EQ(cache->getMaxAdvance(second, 2), w);
  // Asked again after the wider lines: a maximum kept from the call before would answer the width
  // of 'W' here.
  EXPECT_FLOAT_EQ(cache->getMaxAdvance(first, 1), i);
  EXPECT_EQ(cache->getMaxAdvance(nullptr, 0), 0.0f);
}

// Caches drawing through a renderer on the recording back-end, with appearances of a
// running scene.
class FontCacheScene : public GeometryScene {
protected:
  void SetUp() override
  {
    GeometryScene::SetUp();
    cache = OutlineFontCache::getOutlineFontCache("Arial", 1.0f, "");
    ASSERT_NE(cache, nullptr);
    // The manager comes from the base class, so its SetUp has to run first.
    cache->setSceneManager(manager);
  }
  void TearDown() override
  {
    // The cache drops its render objects on the worker before the base class takes the scene down.
    onWorker([&] {
      cache->clearRenderCaches();
      cache->unref();
    });
    GeometryScene::TearDown();
  }

  // The appearance of a Shape built from its text.
  ZpAppearance* appearance(std::string const& text)
  {
    ZpNode* shape = world("Shape { appearance " + text + " geometry TestQuad { } }")[0];
    return as<ZpAppearance>(child(shape, "appearance"));
  }
  // An appearance with a texture of three components, brought up to date.
  ZpAppearance* texturedAppearance()
  {
    ZpNode* shape = world("Shape { appearance Appearance { texture TestTexture { } } geometry TestQuad { } }")[0];
    ZpNode* look = child(shape, "appearance");
    // The texture gets its three components first, so that updateRenderState finds them when it
    // works out the appearance's state.
    onWorker([&] {
      as<TestTexture>(child(look, "texture"))->giveTexture(renderer, 3);
      as<ZpAppearance>(look)->updateRenderState();
    });
    return as<ZpAppearance>(look);
  }
  void setHighQuality(int on)
  {
    viewtest::TestPrefs prefs;
    prefs.set(ZpPlayerPrefs::HighQualityText, on);
    // Only the renderer is told; the cache takes up the new quality at its next drawing, so tests
    // draw again after this call.
    onWorker([&] { renderer->applyPreferences(&prefs); });
  }
  // Draws the line from a fresh matrix and answers how far the origin moved.
  ZptVec2f drawLine(std::u16string const& text, bool horizontal, bool leftToRight, bool topToBottom, float spacing,
                    ZpAppearance* look)
  {
    Text line(text);
    ZptVec2f moved;
    onWorker([&] {
      // The push and pop keep one line's movement out of the next measurement.
      renderer->pushCurrentMatrix();
      ZptMatrix const before = renderer->getCurrentMatrix();
      cache->drawLine(line.line(), horizontal, leftToRight, topToBottom, spacing, renderer, look);
      ZptMatrix const after = renderer->getCurrentMatrix();
      // Elements 12 and 13 of the matrix hold the x and y translation.
      moved = ZptVec2f(after[12] - before[12], after[13] - before[13]);
      renderer->popMatrix();
    });
    return moved;
  }
  static long count(std::vector<std::string> const& log, std::string const& entry)
  {
    return std::count(log.begin(), log.end(), entry);
  }
  // Entries of objects of a kind (whatever their number) that end in call.
  static long calls(std::vector<std::string> const& log, std::string const& kind, std::string const& call)
  {
    return std::count_if(log.begin(), log.end(), [&](std::string const& entry) {
      // Matches start and end only, so an object's number in between does not matter. The length
      // check comes first because the subtraction would wrap for an entry shorter than call.
      return entry.compare(0, kind.size(), kind) == 0 && entry.size() >= call.size() &&
             entry.compare(entry.size() - call.size(), call.size(), call) == 0;
    });
  }

  // Holds one reference from SetUp to TearDown.
  OutlineFontCache* cache = nullptr;
};

TEST_F(FontCacheScene, LinesMoveTheOriginGlyphByGlyph)
{
  ZpAppearance* plain = appearance("Appearance { material Material { } }");
  float a = 0, b = 0, h = 0;
  onWorker([&] {
    a = cache->getAdvance('A')[0];
    b = cache->getAdvance('b')[0];
    h = cache->getAscent() + cache->getDescent();
  });
  struct Row {
    const char* name;
    bool horizontal, leftToRight, topToBottom;
    float x, y;
  };
  const float s = 0.25f;
  // Spacing follows every glyph, the last one too, hence 2 * s for two glyphs. Vertical lines step
  // by the full height h plus spacing whatever the glyph's width, and downwards is negative y.
  const Row rows[] = {
      {"left to right", true, true, true, a + b + 2 * s, 0},
      {"right to left", true, false, true, -(a + b + 2 * s), 0},
      {"top to bottom", false, true, true, 0, -2 * (h + s)},
      {"bottom to top", false, true, false, 0, 2 * (h + s)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the entries of the row before, so that the two renders counted below belong to this
    // line.
    take();
    ZptVec2f moved = drawLine(u"Ab", row.horizontal, row.leftToRight, row.topToBottom, s, plain);
    EXPECT_NEAR(moved[0], row.x, 1e-5);
    EXPECT_NEAR(moved[1], row.y, 1e-5);
    EXPECT_EQ(calls(take(), "faceset", ".render(view)"), 2);
  }

  // A character without a face set is skipped without moving.
  backEnd.refused = {static_cast<int>(KelObjectType::FaceSet)};
  EchoedLog log;
  // 'A' and 'b' already have face sets from the rows above, so the refusal hits only 'Z' and the
  // origin moves as it did for "Ab".
  ZptVec2f moved = drawLine(u"AbZ", true, true, true, s, plain);
  EXPECT_TRUE(contains(log.text(), "[warning 0xffffffff] OutlineFontCache could not allocate memory"));
  EXPECT_NEAR(moved[0], a + b + 2 * s, 1e-5);
  backEnd.refused.clear();
}

TEST_F(FontCacheScene, QualitySwitchRebuildsOutlinesAsQuadsAndBack)
{
  ZpAppearance* plain = appearance("Appearance { material Material { diffuseColor 1 0 0 } }");
  drawLine(u"AI", true, true, true, 0, plain);
  std::vector<std::string> log = take();
  std::vector<std::string> flags, indexes;
  for (std::string const& entry : log) {
    // Cut at the dot to drop the object's name and number, which the test does not fix.
    if (entry.find(".setFlags(") != std::string::npos) flags.push_back(entry.substr(entry.find('.')));
    if (entry.find(".setCoordIndex(") != std::string::npos) indexes.push_back(entry.substr(entry.find('.')));
  }
  EXPECT_EQ(flags, (std::vector<std::string>{".setFlags(0, 23)", ".setFlags(96, 96)", ".setFlags(0, 23)",
                                             ".setFlags(96, 96)"}));
  ASSERT_EQ(indexes.size(), 2u);
  // Each '-' belongs to a -1 that ends a contour, so two of them mean two contours.
  EXPECT_EQ(std::count(indexes[0].begin(), indexes[0].end(), '-'), 2) << "'A' and its hole";
  EXPECT_EQ(indexes[1], ".setCoordIndex(0 1 2 3 -1)") << "'I' is its four corners";
  EXPECT_EQ(calls(log, "material", ".setTexture(object)"), 0);

  setHighQuality(0);
  drawLine(u"AI", true, true, true, 0, plain);
  log = take();
  // The switch replaces the old face sets at the next drawing: two outlines go and two quads come,
  // one per character. A quad's index list has no closing -1, which tells it from the outline of
  // 'I'.
  EXPECT_EQ(calls(log, "faceset", ".destroyed"), 2) << "the outlines' face sets";
  EXPECT_EQ(calls(log, "faceset", ".setCoordIndex(0 1 2 3)"), 2);
  EXPECT_EQ(calls(log, "material", ".setTexture(object)"), 2) << "a textured material per quad";
  EXPECT_EQ(calls(log, "faceset", ".render(view)"), 2);

  setHighQuality(1);
  drawLine(u"AI", true, true, true, 0, plain);
  log = take();
  long outlines = 0;
  // Of the two characters only 'I' has this list, so a single match shows that outlines are back.
  // The comparison adds 0 or 1.
  for (std::string const& entry : log) outlines += entry.find(".setCoordIndex(0 1 2 3 -1)") != std::string::npos;
  EXPECT_EQ(outlines, 1);
}

TEST_F(FontCacheScene, FaceSetsAreKeptPerCharacterAndTexturing)
{
  ZpAppearance* plain = appearance("Appearance { material Material { } }");
  ZpAppearance* textured = texturedAppearance();
  onWorker([&] {
    ZpGlyphFaceSet* bare = cache->getGlyphFaceSet('A', plain);
    ZpGlyphFaceSet* mapped = cache->getGlyphFaceSet('A', textured);
    // Inside the lambda a failed ASSERT only leaves the lambda, which here is the rest of the
    // test.
    ASSERT_TRUE(bare && mapped);
    EXPECT_NE(bare, mapped);
    EXPECT_TRUE(bare->texCoords.empty());
    // Three floats per position against two per texture coordinate: 4 points make 12 and 8.
    ASSERT_EQ(mapped->texCoords.size(), mapped->coordinates.size() / 3 * 2);
    float h = cache->getAscent() + cache->getDescent();
    // Texture coordinates are the positions divided by the line height, the same divisor for x and
    // y.
    EXPECT_FLOAT_EQ(mapped->texCoords[0], mapped->coordinates[0] / h);
    EXPECT_FLOAT_EQ(mapped->texCoords[1], mapped->coordinates[1] / h);
    // Asking for the textured set in between must not push out the bare one; both are kept side by
    // side.
    EXPECT_EQ(cache->getGlyphFaceSet('A', plain), bare) << "drawn again untextured";
    EXPECT_EQ(cache->getGlyphFaceSet('A', nullptr), mapped) << "no appearance: texture coordinates";
    EXPECT_EQ(bare->advance[0], cache->getAdvance('A')[0]);
  });
}

TEST_F(FontCacheScene, BitmapsAreKeptPerCharacterAndColour)
{
  const char* colours[] = {"1 0 0", "0 0 1", "0 1 0", "1 1 0", "0 1 1"};
  std::vector<ZpAppearance*> looks;
  for (const char* colour : colours)
    looks.push_back(appearance(std::string("Appearance { material Material { diffuseColor ") + colour + " } }"));
  onWorker([&] {
    KelBitmap* red = cache->getGlyphBitmap('A', looks[0], renderer);
    KelBitmap* blue = cache->getGlyphBitmap('A', looks[1], renderer);
    ASSERT_TRUE(red && blue);
    EXPECT_NE(red, blue);
    EXPECT_EQ(cache->getGlyphBitmap('A', looks[0], renderer), red);
    // The most covered texel carries the colour.
    for (auto [bitmap, expected] : {std::pair{red, 0}, std::pair{blue, 2}}) {
      auto* recorded = static_cast<viewtest::RecordingBitmap*>(bitmap);
      ASSERT_EQ(recorded->width, OutlineFontCache::kBitmapSize);
      ASSERT_EQ(recorded->height, OutlineFontCache::kBitmapSize);
      // Finds the texel with the highest alpha, the first one if several tie. Edge texels have
      // little coverage, and their colour could truncate to 0.
      size_t best = 0;
      for (size_t t = 0; t < recorded->pixels.size() / 4; ++t)
        if (recorded->pixels[4 * t + 3] > recorded->pixels[4 * best + 3]) best = t;
      EXPECT_GT(recorded->pixels[4 * best + 3], 200);
      // Exactly the expected channel may be above 0.
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(recorded->pixels[4 * best + c] > 0, c == expected) << "channel " << c;
    }
    EXPECT_EQ(backEnd.live["bitmap"], 2);
    // Three more colours after red and blue make five in all, enough to push the oldest out.
    for (size_t i = 2; i < looks.size(); ++i) cache->getGlyphBitmap('A', looks[i], renderer);
    EXPECT_EQ(backEnd.live["bitmap"], static_cast<int>(OutlineFontCache::kColoursPerCharacter))
        << "the oldest colour made way";
    // Red was asked for again after blue, yet blue is the one that stays: a colour's age counts
    // from when it was made, not from its last use.
    EXPECT_EQ(cache->getGlyphBitmap('A', looks[1], renderer), blue);
    EXPECT_NE(cache->getGlyphBitmap('B', looks[1], renderer), blue);
  });
}

TEST_F(FontCacheScene, BitmapLinesPlaceGlyphsFromTheRasterPosition)
{
  ZpAppearance* plain = appearance("Appearance { material Material { } }");
  Text text(u"abc");
  struct Row {
    bool horizontal, leftToRight, topToBottom;
    const char* major;
    const char* minor;
    std::vector<std::string> offsets;
  };
  // Each glyph is 32 pixels, and the later offsets are relative to the glyph before: 32 plus the
  // spacing of 2 makes 34. The first offset holds the alignment: three glyphs make 96, so MIDDLE
  // starts at -48 and END at -96, leaving the spacing out. In the third row it is the minor END
  // that gives the -96.
  const Row rows[] = {
      {true, true, true, "MIDDLE", "FIRST", {"(-48, 32, 32, 32)", "(34, 0, 32, 32)", "(34, 0, 32, 32)"}},
      {true, false, true, "END", "FIRST", {"(-96, 32, 32, 32)", "(-34, 0, 32, 32)", "(-34, 0, 32, 32)"}},
      {false, true, true, "BEGIN", "END", {"(32, -96, 32, 32)", "(0, 34, 32, 32)", "(0, 34, 32, 32)"}},
      {false, true, false, "BEGIN", "FIRST", {"(32, 0, 32, 32)", "(0, -34, 32, 32)", "(0, -34, 32, 32)"}},
  };
  for (const Row& row : rows) {
    take();
    onWorker([&] {
      cache->drawBitmapLine(text.line(), row.horizontal, row.leftToRight, row.topToBottom, row.major, row.minor, 2.0f,
                            1, renderer, plain);
    });
    std::vector<std::string> log = take();
    // The raster position is set once for the line, not for each glyph.
    EXPECT_EQ(count(log, "view.setRasterPosition(0, 0)"), 1);
    std::vector<std::string> offsets;
    for (std::string const& entry : log)
      if (auto at = entry.find(".setOffsets"); at != std::string::npos) offsets.push_back(entry.substr(at + 11));
    EXPECT_EQ(offsets, row.offsets);
  }
}

TEST_F(FontCacheScene, ClearingRenderCachesKeepsTheOutlines)
{
  ZpAppearance* plain = appearance("Appearance { material Material { } }");
  drawLine(u"AB", true, true, true, 0, plain);
  // Drawing in both qualities fills the cache with all it can hold: outline face sets before the
  // switch, quads with their materials after it.
  setHighQuality(0);
  drawLine(u"AB", true, true, true, 0, plain);
  onWorker([&] {
    cache->getGlyphBitmap('A', plain, renderer);
    // The address is kept to show below that the outline was neither freed nor made again, which
    // equal contents alone would not prove.
    const ZpGlyphOutline* outline = &cache->getGlyph('A');
    size_t contours = outline->contours.size();
    EXPECT_GT(backEnd.live["faceset"], 0);
    EXPECT_GT(backEnd.live["material"], 0);
    EXPECT_EQ(backEnd.live["bitmap"], 1);
    cache->clearRenderCaches();
    EXPECT_EQ(backEnd.live["faceset"], 0);
    EXPECT_EQ(backEnd.live["bitmap"], 0);
    EXPECT_EQ(&cache->getGlyph('A'), outline);
    EXPECT_EQ(cache->getGlyph('A').contours.size(), contours);
  });
  // Drawn again, everything is made anew.
  drawLine(u"AB", true, true, true, 0, plain);
  // The quality is still low, so these are the quads of 'A' and 'B'.
  EXPECT_EQ(backEnd.live["faceset"], 2);
}

}  // namespace
