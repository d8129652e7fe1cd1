#pragma once
// A font request resolved to a TrueType file and opened at its pixel size. The FreeType face
// of a file is opened once and shared by every size asked of it; each request has a size of
// its own on that face. Every FreeType call goes through one lock: text is drawn from the
// interface thread and the scene's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZsWin32Types.h"

// A glyph as drawn on screen: coverage 0..255 per pixel, rows from the top, placed by its
// offset from the pen position on the baseline (top counts upwards).
struct ZsGlyphImage {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;  // whole pixels
    std::vector<unsigned char> coverage;
};

class ZsFontFace {
public:
    // Null when the request names a family that fontconfig does not have (compared without
    // case), or when the file it finds is not TrueType.
    static std::shared_ptr<ZsFontFace> open(const LOGFONTA& request);
    ~ZsFontFace();
    ZsFontFace(const ZsFontFace&) = delete;
    ZsFontFace& operator=(const ZsFontFace&) = delete;

    const std::string& file() const { return mFile; }
    // Pixels per em.
    double emSize() const { return mEmSize; }
    void textMetrics(TEXTMETRICA* metrics) const;
    // GGO_METRICS and GGO_NATIVE for a Unicode code; false when the font lacks it.
    bool glyphMetrics(uint32_t code, const MAT2* matrix, GLYPHMETRICS* metrics) const;
    bool nativeOutline(uint32_t code, const MAT2* matrix, std::vector<unsigned char>* outline) const;
    // The glyph of a Unicode code for drawing; a code the font lacks gets its missing-glyph
    // box, as text output shows it. False only when FreeType cannot render.
    bool glyphImage(uint32_t code, ZsGlyphImage* image) const;
    // The advance in whole pixels that drawing moves by (missing glyphs included).
    int advance(uint32_t code) const;
    // A box holding every glyph's pixels, as offsets from the pen position on the baseline
    // (top counts upwards, as ZsGlyphImage's): text output skips glyphs outside its clip
    // without drawing them.
    RECT inkBounds() const { return mInk; }

    struct SharedFace;

private:
    struct State;
    struct Glyph;
    // Under the lock: the face of file's face index, opened when no size holds it yet;
    // null when FreeType cannot open it or it is not TrueType.
    static std::shared_ptr<SharedFace> sharedFace(const std::string& file, int index);
    // Under the lock: the glyph's metrics and native outline; null when the font lacks it.
    const Glyph* glyph(uint32_t code, const MAT2* matrix) const;
    explicit ZsFontFace(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
    std::string mFile;
    double mEmSize = 0;
    RECT mInk{};
};
