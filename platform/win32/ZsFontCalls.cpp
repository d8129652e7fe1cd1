// GDI font calls: fonts from a description, their metrics and glyph outlines.
#include <cstring>
#include <vector>

#include "ZsDeviceContext.h"
#include "ZsFontFace.h"
#include "ZsWin32.h"

namespace {

// The face of the font selected into dc; null (with the last error set) when there is none.
std::shared_ptr<ZsFontFace> selectedFace(HDC dc) {
    auto context = ZsGdiObject::getAs<ZsDeviceContext>(dc);
    if (!context) return nullptr;
    std::shared_ptr<ZsFontFace> face = context->font ? context->font->face() : nullptr;
    if (!face) SetLastError(ERROR_INVALID_PARAMETER);
    return face;
}

// Callers can ask twice: without a buffer to learn the size of the outline, then with one to get
// it. The metrics are filled on either call, and before the buffer is checked, so they are written
// even when it turns out too small. A glyph without contours, such as a space, has an outline of 0
// bytes, which is success and not GDI_ERROR.
DWORD glyphOutline(HDC dc, uint32_t code, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
                   const MAT2* matrix) {
    std::shared_ptr<ZsFontFace> face = selectedFace(dc);
    if (!face) return GDI_ERROR;
    // metrics is required for both formats, also when only the outline is wanted.
    if (!metrics || (format != GGO_METRICS && format != GGO_NATIVE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    if (!face->glyphMetrics(code, matrix, metrics)) return GDI_ERROR;
    if (format == GGO_METRICS) return 0;
    std::vector<unsigned char> outline;
    if (!face->nativeOutline(code, matrix, &outline)) return GDI_ERROR;
    // A null buffer or a size of 0 is a question for the size.
    if (!buffer || bufferSize == 0) return static_cast<DWORD>(outline.size());
    if (bufferSize < outline.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return GDI_ERROR;
    }
    std::memcpy(buffer, outline.data(), outline.size());
    return static_cast<DWORD>(outline.size());
}

}  // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA request{};
    request.lfHeight = height;
    request.lfWidth = width;
    request.lfEscapement = escapement;
    request.lfOrientation = orientation;
    request.lfWeight = weight;
    request.lfItalic = static_cast<BYTE>(italic);
    request.lfUnderline = static_cast<BYTE>(underline);
    request.lfStrikeOut = static_cast<BYTE>(strikeOut);
    request.lfCharSet = static_cast<BYTE>(charSet);
    request.lfOutPrecision = static_cast<BYTE>(outPrecision);
    request.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    request.lfQuality = static_cast<BYTE>(quality);
    request.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // The struct starts zeroed and one byte is held back, so a long name is cut and still ends in
    // a null.
    if (faceName) std::strncpy(request.lfFaceName, faceName, sizeof request.lfFaceName - 1);
    auto font = std::make_shared<ZsFont>(request);
    // The face is asked for now, so that a font without a usable one gets no handle.
    if (!font->face()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HFONT>(ZsGdiObject::add(font));
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    std::shared_ptr<ZsFontFace> face = selectedFace(dc);
    if (!face || !metrics) return FALSE;
    face->textMetrics(metrics);
    return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix) {
    // A single byte of the UTF-8 code page is a character only below 0x80.
    if (character >= 0x80) {
        // 0x41 gets past this check and 0xE9 does not: as a lone byte it is only part of a UTF-8
        // sequence.
        SetLastError(ERROR_INVALID_PARAMETER);
        return GDI_ERROR;
    }
    return glyphOutline(dc, character, format, metrics, bufferSize, buffer, matrix);
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix) {
    // The code goes through whole, with no limit like the one for single bytes.
    return glyphOutline(dc, character, format, metrics, bufferSize, buffer, matrix);
}
