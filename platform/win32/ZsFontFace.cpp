/*
 * Opens TrueType fonts for a LOGFONTA and answers their metrics, outlines in the GDI polygon
 * format, and grey images of glyphs. open turns the request into a family and style, has
 * fontconfig find the file, and gives the new object its own FreeType size on a face shared with
 * other objects of the same file. As a face holds one active size and one glyph slot, a method
 * that loads a glyph activates its own size first and copies the result out. One mutex guards
 * FreeType, fontconfig, the caches and each object's glyph state.
 */
#include "ZsFontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <strings.h>

namespace {

// Outline coordinates are 16-bit pixels: a glyph reaches a few ems from its origin.
constexpr double kMaxEmSize = 8192.0;

// Not recursive, so a helper that runs under it must not take it again.
std::mutex& freeTypeLock() {
    static std::mutex lock;
    return lock;
}

// Under the lock. Null when FreeType cannot start.
FT_Library library() {
    // Tried once: a failed start is remembered as null, and each open then fails.
    static FT_Library lib = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return lib;
}

struct Style {
    std::string family;
    bool bold = false;
    bool italic = false;
};

bool endsWith(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// Strips style words from the end of the name, without regard to case, until none is left: "Arial
// Bold Italic" loses " Italic", then " Bold", and "Arial" is then replaced by "DejaVu Sans" with
// bold and italic set. The weight and italic flag of the request count as well.
Style styleOf(const LOGFONTA& request) {
    // One byte longer than the field, so a name that fills it without a null still ends.
    char name[sizeof request.lfFaceName + 1] = {};
    std::memcpy(name, request.lfFaceName, sizeof request.lfFaceName);
    Style style;
    style.family = name;
    style.bold = request.lfWeight >= FW_SEMIBOLD;
    style.italic = request.lfItalic != 0;
    for (;;) {
        if (endsWith(style.family, " Bold")) {
            style.bold = true;
            style.family.resize(style.family.size() - 5);
        } else if (endsWith(style.family, " Italic")) {
            style.italic = true;
            style.family.resize(style.family.size() - 7);
        } else {
            break;
        }
    }
    static const char* const kAliases[][2] = {
        {"Times New Roman", "DejaVu Serif"}, {"Arial", "DejaVu Sans"}, {"Courier New", "DejaVu Sans Mono"}};
    for (const auto& alias : kAliases)
        if (strcasecmp(style.family.c_str(), alias[0]) == 0) style.family = alias[1];
    if (style.family.empty()) {
        // The high four bits name the family and the low two the pitch; fixed pitch wins over the
        // family.
        DWORD family = request.lfPitchAndFamily & 0xF0;
        if ((request.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN)
            style.family = "DejaVu Sans Mono";
        else if (family == FF_ROMAN)
            style.family = "DejaVu Serif";
        else
            style.family = "DejaVu Sans";
    }
    return style;
}

// The file and face index fontconfig gives for the style, when its family is the one asked.
bool findFile(const Style& style, std::string* file, int* index) {
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(style.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, style.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    bool found = false;
    FcChar8* family = nullptr;
    // FcFontMatch offers its nearest font even when the family is not installed, so the match
    // counts only if one of its family names is the one asked for.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(family), style.family.c_str()) == 0) {
            found = true;
            break;
        }
    }
    FcChar8* path = nullptr;
    if (found && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        *file = reinterpret_cast<const char*>(path);
        *index = 0;
        // The index keeps its 0 when the pattern has none. path belongs to match, so it has to be
        // copied before match is destroyed.
        FcPatternGetInteger(match, FC_INDEX, 0, index);
    } else {
        found = false;
    }
    FcPatternDestroy(match);
    return found;
}

// Under the lock. fontconfig's match is most of the cost of opening a font, and its answer
// for a style does not change while we run, so answers are remembered; requests come from
// worlds, so the table is bounded.
bool findFileOnce(const Style& style, std::string* file, int* index) {
    struct Answer {
        bool found = false;
        std::string file;
        int index = 0;
    };
    constexpr size_t kMostStyles = 256;
    static std::map<std::tuple<std::string, bool, bool>, Answer> answers;
    auto key = std::make_tuple(style.family, style.bold, style.italic);
    auto known = answers.find(key);
    if (known == answers.end()) {
        // The whole table is dropped when full. Styles that were not found are stored too, which
        // saves searching for them again.
        if (answers.size() >= kMostStyles) answers.clear();
        Answer answer;
        answer.found = findFile(style, &answer.file, &answer.index);
        known = answers.emplace(std::move(key), std::move(answer)).first;
    }
    if (!known->second.found) return false;
    *file = known->second.file;
    *index = known->second.index;
    return true;
}

LONG roundToLong(double v) { return static_cast<LONG>(std::lround(v)); }

// The fraction counts upward also for negative numbers: value -1 with fract 0x8000 is -65536 +
// 32768 = -32768, or -0.5.
FT_Fixed fixedOf(FIXED f) { return static_cast<FT_Fixed>(f.value) * 65536 + f.fract; }

bool identity(const MAT2* m) {
    return !m || (fixedOf(m->eM11) == 65536 && fixedOf(m->eM12) == 0 && fixedOf(m->eM21) == 0 &&
                  fixedOf(m->eM22) == 65536);
}

// 26.6 to 16.16.
FIXED toFixed(FT_Pos v) {
    // A pixel is 64 units in 26.6 and 65536 in 16.16, hence 1024. 96 (1.5 pixels) becomes 98304,
    // value 1 and fract 0x8000. The product fits 32 bits only below 32768 pixels either way.
    int32_t raw = static_cast<int32_t>(v) * 1024;
    FIXED f;
    f.value = static_cast<SHORT>(raw >> 16);
    f.fract = static_cast<WORD>(raw & 0xffff);
    return f;
}

POINTFX toPointFx(const FT_Vector& v) { return POINTFX{toFixed(v.x), toFixed(v.y)}; }

// Builds the byte layout that GGO_NATIVE returns: per contour a header, then records of a type, a
// count and that many points. Sizes and counts are not known in advance, so zeros are written and
// patched later. Positions are kept as offsets because the vector may move as it grows. The calls
// must come as beginContour, point for each point, endContour.
class OutlineWriter {
public:
    explicit OutlineWriter(std::vector<unsigned char>* out) : mOut(out) {}

    void beginContour(const FT_Vector& start) {
        mHeader = mOut->size();
        TTPOLYGONHEADER header{};
        header.dwType = TT_POLYGON_TYPE;
        header.pfxStart = toPointFx(start);
        put(&header, sizeof header);
        // 0 means no open record; a real record never starts there, as a header comes before it.
        mRecord = 0;
    }
    // Starts a record of type unless the open one has it and may continue.
    void point(WORD type, const FT_Vector& p, bool continues) {
        if (!mRecord || mType != type || !continues) {
            mRecord = mOut->size();
            mType = type;
            WORD header[2] = {type, 0};
            put(header, sizeof header);
        }
        POINTFX fx = toPointFx(p);
        put(&fx, sizeof fx);
        WORD count = 0;
        // The count follows the type word. It is read and written by memcpy, as the bytes need not
        // be aligned for a WORD.
        std::memcpy(&count, mOut->data() + mRecord + sizeof(WORD), sizeof count);
        ++count;
        std::memcpy(mOut->data() + mRecord + sizeof(WORD), &count, sizeof count);
    }
    void endContour() {
        // The size covers the header and its records: a triangle takes 16 bytes, then 4 for one
        // line record and 2 * 8 for its points, 36 in all.
        DWORD cb = static_cast<DWORD>(mOut->size() - mHeader);
        std::memcpy(mOut->data() + mHeader, &cb, sizeof cb);
    }

private:
    void put(const void* data, size_t size) {
        auto p = static_cast<const unsigned char*>(data);
        mOut->insert(mOut->end(), p, p + size);
    }
    std::vector<unsigned char>* mOut;
    size_t mHeader = 0;
    size_t mRecord = 0;
    WORD mType = 0;
};

// TrueType may leave out an on-curve point that lies halfway between two off-curve ones; this
// computes it.
FT_Vector midpoint(const FT_Vector& a, const FT_Vector& b) { return FT_Vector{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// One contour of points [first, last] with their tags, written from an on-curve start:
// runs of on-curve points become line records, off-curve points with the on-curve point
// that ends them quadratic records. A closing curve ends on the start; a closing line
// is left implicit.
void writeContour(const FT_Outline& outline, int first, int last, OutlineWriter& writer) {
    int n = last - first + 1;
    auto onCurve = [&](int i) { return FT_CURVE_TAG(outline.tags[first + i]) == FT_CURVE_TAG_ON; };
    auto at = [&](int i) { return outline.points[first + (i % n)]; };
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (onCurve(i)) {
            start = i;
            break;
        }
    FT_Vector startPoint;
    int from;
    if (start >= 0) {
        startPoint = at(start);
        from = start + 1;
    } else {
        // Only off-curve points: start at the implied point between the last and the first.
        startPoint = midpoint(at(n - 1), at(0));
        start = 0;
        from = 0;
    }
    writer.beginContour(startPoint);
    bool inCurve = false;
    // An on-curve start is already in the header, which leaves n - 1 points; an implied start is
    // none of the points, so all n follow.
    int steps = onCurve(start) ? n - 1 : n;
    for (int k = 0; k < steps; ++k) {
        int i = (from + k) % n;
        if (onCurve(i)) {
            if (inCurve) {
                writer.point(TT_PRIM_QSPLINE, at(i), true);
                inCurve = false;
            } else {
                writer.point(TT_PRIM_LINE, at(i), true);
            }
        } else {
            // An off-curve point after an on-curve one opens a new record, even after another
            // spline. On, off, on, off, on gives two records of two points; two off-curve points
            // in a row share one.
            writer.point(TT_PRIM_QSPLINE, at(i), inCurve);
            inCurve = true;
        }
    }
    // The contour ended on an off-curve point, so its last curve still needs the start as its end.
    if (inCurve) writer.point(TT_PRIM_QSPLINE, startPoint, true);
    writer.endContour();
}

}  // namespace

// valid tells that code and matrix have been tried, found whether the font had the glyph, so a
// miss is remembered as well.
struct ZsFontFace::Glyph {
    bool valid = false;
    uint32_t code = 0;
    MAT2 matrix{};
    bool found = false;
    GLYPHMETRICS metrics{};
    std::vector<unsigned char> outline;
};

// One FreeType face per file and face index, shared by the sizes opened on it; it closes
// with the last of them.
struct ZsFontFace::SharedFace {
    FT_Face face = nullptr;
    ~SharedFace() {
        // Because the lock is taken here, the last reference must be dropped by a thread that does
        // not hold it, or it would deadlock.
        std::lock_guard<std::mutex> lock(freeTypeLock());
        if (face) FT_Done_Face(face);
    }
};

struct ZsFontFace::State {
    std::shared_ptr<SharedFace> shared;
    FT_Face face = nullptr;  // shared->face
    FT_Size size = nullptr;  // this request's size on it
    Glyph last;
    // Advances drawn text asks for again and again (each line is measured before it is
    // drawn); codes are few, but requests come from worlds, so the table is bounded.
    std::unordered_map<uint32_t, int> advances;
    LOGFONTA request{};
    bool bold = false;
    bool italic = false;
    double ascent = 0;   // pixels
    double descent = 0;  // pixels
};

ZsFontFace::ZsFontFace(std::unique_ptr<State> state) : mState(std::move(state)) {}

ZsFontFace::~ZsFontFace() {
    // The shared face goes with the state, after the lock is let go: closing takes it.
    std::lock_guard<std::mutex> lock(freeTypeLock());
    // The size is freed while the face it belongs to is still open.
    if (mState->size) FT_Done_Size(mState->size);
}

namespace {

// Under the lock: the open faces by file and face index. Entries of closed faces are
// dropped as new ones come, so the table holds no more than the faces in use.
std::map<std::pair<std::string, int>, std::weak_ptr<ZsFontFace::SharedFace>>& openFaces() {
    static auto* faces = new std::map<std::pair<std::string, int>, std::weak_ptr<ZsFontFace::SharedFace>>;
    return *faces;
}

}  // namespace

std::shared_ptr<ZsFontFace::SharedFace> ZsFontFace::sharedFace(const std::string& file, int index) {
    auto& faces = openFaces();
    auto key = std::make_pair(file, index);
    // lock gives null once the last user is gone, even if that face is still waiting to be closed;
    // the file is then opened anew.
    if (auto known = faces.find(key); known != faces.end())
        if (auto face = known->second.lock()) return face;
    std::erase_if(faces, [](const auto& entry) { return entry.second.expired(); });
    FT_Face face = nullptr;
    if (FT_New_Face(library(), file.c_str(), index, &face) != 0) return nullptr;
    const char* format = FT_Get_Font_Format(face);
    // writeContour takes off-curve points as quadratic, as they are in TrueType outlines, and open
    // divides by units_per_EM.
    if (!format || std::strcmp(format, "TrueType") != 0 || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto shared = std::make_shared<SharedFace>();
    shared->face = face;
    faces[key] = shared;
    return shared;
}

// Null when FreeType cannot start, the family is not found, its file is not a usable TrueType
// font, or the size is out of range.
std::shared_ptr<ZsFontFace> ZsFontFace::open(const LOGFONTA& request) {
    Style style = styleOf(request);
    // Declared before the lock, so that a face dropped on the way out closes after it.
    auto state = std::make_unique<State>();
    std::lock_guard<std::mutex> lock(freeTypeLock());
    std::string file;
    int index = 0;
    if (!library() || !findFileOnce(style, &file, &index)) return nullptr;
    state->shared = sharedFace(file, index);
    if (!state->shared) return nullptr;
    FT_Face face = state->face = state->shared->face;
    if (FT_New_Size(face, &state->size) != 0) {
        state->size = nullptr;
        return nullptr;
    }
    // FT_Set_Char_Size acts on the active size, so this one must be active first, or another
    // font's size on the same face would change.
    FT_Activate_Size(state->size);
    state->request = request;
    state->bold = style.bold;
    state->italic = style.italic;
    // The cell is the Windows ascent plus descent of the OS/2 table, as GDI measures it.
    double units = face->units_per_EM;
    double ascentUnits = face->ascender;
    double descentUnits = -face->descender;
    // Without this table, or with a zero Windows ascent in it, the face's own ascender and
    // descender stand.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    }
    double cellUnits = ascentUnits + descentUnits;
    if (cellUnits <= 0) cellUnits = units;
    double em;
    // A positive height is that of the cell, a negative one that of the em, and 0 picks 16 pixels.
    // With 2048 units to the em and a cell of 2384, height 20 gives an em of 20 * 2048 / 2384 =
    // 17.18 pixels, and -20 gives 20.
    if (request.lfHeight > 0)
        em = request.lfHeight * units / cellUnits;
    else if (request.lfHeight < 0)
        em = -static_cast<double>(request.lfHeight);
    else
        em = 16.0;
    // At 72 dpi a point is a pixel, so the size is the em times 64: 17.18 becomes 1100. The cap
    // bounds the number converted; the check below looks at em itself and refuses one too large.
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(std::min(em, kMaxEmSize + 1) * 64.0));
    if (size < 1 || em > kMaxEmSize || FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
        // Freed by hand, as only the destructor of a finished ZsFontFace does it otherwise.
        FT_Done_Size(state->size);
        state->size = nullptr;
        return nullptr;
    }
    state->ascent = ascentUnits * em / units;
    state->descent = descentUnits * em / units;
    // The font's box holds every glyph; a pixel more each way for rounding and the
    // missing-glyph box of a code the font lacks.
    double scale = em / units;
    // y grows upward here, so top comes from yMax and is the larger number. Counting in 0, the
    // ascent, the descent and the advance makes the box cover the cell as well as the ink.
    RECT ink{static_cast<LONG>(std::floor(std::min<double>(face->bbox.xMin, 0) * scale)) - 1,
             static_cast<LONG>(std::ceil(std::max<double>(face->bbox.yMax, ascentUnits) * scale)) + 1,
             static_cast<LONG>(std::ceil(std::max<double>(face->bbox.xMax, face->max_advance_width) * scale)) + 1,
             static_cast<LONG>(std::floor(std::min<double>(face->bbox.yMin, -descentUnits) * scale)) - 1};
    std::shared_ptr<ZsFontFace> made(new ZsFontFace(std::move(state)));
    made->mFile = file;
    made->mEmSize = em;
    made->mInk = ink;
    return made;
}

void ZsFontFace::textMetrics(TEXTMETRICA* m) const {
    std::lock_guard<std::mutex> lock(freeTypeLock());
    FT_Face face = mState->face;
    double scale = mEmSize / face->units_per_EM;
    *m = TEXTMETRICA{};
    // Rounded one by one and then added, so the height is the sum of its parts: 18.5 and 4.5 give
    // 19 + 5 = 24, not 23.
    m->tmAscent = roundToLong(mState->ascent);
    m->tmDescent = roundToLong(mState->descent);
    m->tmHeight = m->tmAscent + m->tmDescent;
    m->tmInternalLeading = std::max<LONG>(0, m->tmHeight - roundToLong(mEmSize));
    // descender is negative below the baseline, so the bracket is the full height, and what
    // remains is the gap between lines.
    double lineGap = face->height - (face->ascender - face->descender);
    m->tmExternalLeading = std::max<LONG>(0, roundToLong(lineGap * scale));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    m->tmAveCharWidth = roundToLong((os2 ? os2->xAvgCharWidth : face->max_advance_width / 2) * scale);
    m->tmMaxCharWidth = roundToLong(face->max_advance_width * scale);
    m->tmWeight = mState->bold ? FW_BOLD : FW_NORMAL;
    m->tmDigitizedAspectX = 96;
    m->tmDigitizedAspectY = 96;
    m->tmFirstChar = 0x20;
    m->tmLastChar = 0xFF;
    m->tmDefaultChar = 0x1F;
    m->tmBreakChar = 0x20;
    m->tmItalic = mState->italic ? 1 : 0;
    m->tmUnderlined = mState->request.lfUnderline;
    m->tmStruckOut = mState->request.lfStrikeOut;
    // TMPF_FIXED_PITCH means the opposite of its name: GDI sets it for fonts of variable width.
    BYTE pitch = FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH;
    m->tmPitchAndFamily = static_cast<BYTE>(pitch | TMPF_VECTOR | TMPF_TRUETYPE | (mState->request.lfPitchAndFamily & 0xF0));
    m->tmCharSet = mState->request.lfCharSet;
}

namespace {

// Under the lock: loads the glyph's unhinted outline, transformed; false when it is missing.
bool loadGlyph(FT_Face face, uint32_t code, const MAT2* matrix) {
    // Index 0 is the missing-glyph box, which counts as no glyph here; loadDrawnGlyph accepts it.
    FT_UInt glyph = FT_Get_Char_Index(face, code);
    if (glyph == 0) return false;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (!identity(matrix)) {
        FT_Matrix m{fixedOf(matrix->eM11), fixedOf(matrix->eM12), fixedOf(matrix->eM21), fixedOf(matrix->eM22)};
        FT_Outline_Transform(&face->glyph->outline, &m);
    }
    return true;
}

}  // namespace

// Runs under the lock. The result points into the state and holds only until the next call, so
// glyphMetrics and nativeOutline copy from it before they let the lock go.
const ZsFontFace::Glyph* ZsFontFace::glyph(uint32_t code, const MAT2* matrix) const {
    // Callers ask for the size of an outline, then for the outline: the last glyph is kept.
    MAT2 asked = matrix ? *matrix : MAT2{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    Glyph& last = mState->last;
    // A null matrix was replaced by the identity above, so it matches an identity passed in full.
    if (last.valid && last.code == code && std::memcmp(&last.matrix, &asked, sizeof asked) == 0)
        return last.found ? &last : nullptr;
    // Not valid until the end, so an exception on the way leaves no half-built glyph to be found.
    last.valid = false;
    last.code = code;
    last.matrix = asked;
    last.found = false;
    last.outline.clear();
    FT_Face face = mState->face;
    // Another object may have left its own size active on the shared face.
    FT_Activate_Size(mState->size);
    if (loadGlyph(face, code, matrix)) {
        const FT_Outline& outline = face->glyph->outline;
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        // Widened to whole pixels: xMin -10 and xMax 650 in 26.6 give -1 and 11, a box 12 wide.
        long left = static_cast<long>(std::floor(box.xMin / 64.0));
        long right = static_cast<long>(std::ceil(box.xMax / 64.0));
        long bottom = static_cast<long>(std::floor(box.yMin / 64.0));
        long top = static_cast<long>(std::ceil(box.yMax / 64.0));
        // An empty glyph such as a space then gets a box of 1 by 1 from the lower bounds below.
        if (outline.n_points == 0) left = right = bottom = top = 0;
        GLYPHMETRICS& metrics = last.metrics;
        metrics.gmBlackBoxX = static_cast<UINT>(std::max(1L, right - left));
        metrics.gmBlackBoxY = static_cast<UINT>(std::max(1L, top - bottom));
        metrics.gmptGlyphOrigin = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
        // FT_Outline_Transform changed only the outline, so the advance is transformed apart.
        FT_Vector advance{face->glyph->advance.x, face->glyph->advance.y};
        if (!identity(matrix)) {
            FT_Matrix m{fixedOf(matrix->eM11), fixedOf(matrix->eM12), fixedOf(matrix->eM21), fixedOf(matrix->eM22)};
            FT_Vector_Transform(&advance, &m);
        }
        metrics.gmCellIncX = static_cast<SHORT>(std::lround(advance.x / 64.0));
        metrics.gmCellIncY = static_cast<SHORT>(std::lround(advance.y / 64.0));
        OutlineWriter writer(&last.outline);
        int first = 0;
        for (int c = 0; c < outline.n_contours; ++c) {
            // contours holds the index of each contour's last point. Ends that run backward or
            // past the points are skipped, and first moves on regardless.
            int end = outline.contours[c];
            if (end >= first && end < outline.n_points) writeContour(outline, first, end, writer);
            first = end + 1;
        }
        last.found = true;
    }
    last.valid = true;
    return last.found ? &last : nullptr;
}

bool ZsFontFace::glyphMetrics(uint32_t code, const MAT2* matrix, GLYPHMETRICS* metrics) const {
    std::lock_guard<std::mutex> lock(freeTypeLock());
    const Glyph* found = glyph(code, matrix);
    if (!found) return false;
    *metrics = found->metrics;
    return true;
}

bool ZsFontFace::nativeOutline(uint32_t code, const MAT2* matrix, std::vector<unsigned char>* out) const {
    std::lock_guard<std::mutex> lock(freeTypeLock());
    const Glyph* found = glyph(code, matrix);
    if (!found) return false;
    *out = found->outline;
    return true;
}

namespace {

// Under the lock: the glyph for drawing, the missing-glyph box for a code the font lacks.
bool loadDrawnGlyph(FT_Face face, uint32_t code, FT_Int32 flags) {
    FT_UInt glyph = FT_Get_Char_Index(face, code);
    return FT_Load_Glyph(face, glyph, flags | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
}

}  // namespace

bool ZsFontFace::glyphImage(uint32_t code, ZsGlyphImage* image) const {
    std::lock_guard<std::mutex> lock(freeTypeLock());
    FT_Face face = mState->face;
    FT_Activate_Size(mState->size);
    *image = ZsGlyphImage{};
    if (!loadDrawnGlyph(face, code, FT_LOAD_RENDER)) return false;
    // The slot belongs to the shared face and the next load overwrites it, so the pixels are
    // copied before the lock is let go.
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    image->advance = static_cast<int>(std::lround(slot->advance.x / 64.0));
    // A space has an advance and no pixels: it succeeds with an empty coverage.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return true;
    image->width = static_cast<int>(bitmap.width);
    image->rows = static_cast<int>(bitmap.rows);
    image->left = slot->bitmap_left;
    image->top = slot->bitmap_top;
    image->coverage.resize(static_cast<size_t>(image->width) * image->rows);
    for (int y = 0; y < image->rows; ++y) {
        // FreeType may pad its rows, the copy does not: at width 5 and pitch 8, row 2 is read from
        // byte 16 and written at 10.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        std::memcpy(image->coverage.data() + static_cast<size_t>(y) * image->width, row, image->width);
    }
    return true;
}

// Loads and rounds as glyphImage does but without rendering, so the two report the same width.
int ZsFontFace::advance(uint32_t code) const {
    constexpr size_t kMostAdvances = 4096;
    std::lock_guard<std::mutex> lock(freeTypeLock());
    auto& advances = mState->advances;
    if (auto known = advances.find(code); known != advances.end()) return known->second;
    FT_Face face = mState->face;
    FT_Activate_Size(mState->size);
    int advance = 0;
    if (loadDrawnGlyph(face, code, FT_LOAD_DEFAULT)) advance = static_cast<int>(std::lround(face->glyph->advance.x / 64.0));
    if (advances.size() >= kMostAdvances) advances.clear();
    // A glyph that fails to load is stored as 0, and is not tried again until the table is
    // emptied.
    advances.emplace(code, advance);
    return advance;
}
