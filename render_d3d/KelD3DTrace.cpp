/*
 * Turns result codes into names and sends formatted lines to the debugger output, and passes
 * warnings to an optional capture. The failure helpers build on each other: traceD3DFailure adds
 * module and line, traceD3DError adds the result's name, and traceD3D hands the text to vtrace,
 * which applies the threshold and writes. Warnings take a separate path through warnD3D and share
 * one mutex with the setter of the capture.
 */
#include "KelD3DTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "ZsWin32.h"

namespace {

// Nothing raises it: every trace above level 0 reaches the debugger output.
constexpr int kTraceThreshold = 0;

// Application codes of the back-end.
constexpr HRESULT kAppGeneric = static_cast<HRESULT>(0x88762711u);
constexpr HRESULT kAppInvalidParams = static_cast<HRESULT>(0x88762712u);
constexpr HRESULT kAppNotInitialized = static_cast<HRESULT>(0x88762713u);

constexpr ZxResultName kDirect3DNames[] = {
    {D3DERR_BADMAJORVERSION, "D3DERR_BADMAJORVERSION"},
    {D3DERR_BADMINORVERSION, "D3DERR_BADMINORVERSION"},
    {D3DERR_INVALID_DEVICE, "D3DERR_INVALID_DEVICE"},
    {D3DERR_INITFAILED, "D3DERR_INITFAILED"},
    {D3DERR_DEVICEAGGREGATED, "D3DERR_DEVICEAGGREGATED"},
    {D3DERR_EXECUTE_CREATE_FAILED, "D3DERR_EXECUTE_CREATE_FAILED"},
    {D3DERR_EXECUTE_DESTROY_FAILED, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {D3DERR_EXECUTE_LOCK_FAILED, "D3DERR_EXECUTE_LOCK_FAILED"},
    {D3DERR_EXECUTE_UNLOCK_FAILED, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {D3DERR_EXECUTE_LOCKED, "D3DERR_EXECUTE_LOCKED"},
    {D3DERR_EXECUTE_NOT_LOCKED, "D3DERR_EXECUTE_NOT_LOCKED"},
    {D3DERR_EXECUTE_FAILED, "D3DERR_EXECUTE_FAILED"},
    {D3DERR_EXECUTE_CLIPPED_FAILED, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {D3DERR_TEXTURE_NO_SUPPORT, "D3DERR_TEXTURE_NO_SUPPORT"},
    {D3DERR_TEXTURE_CREATE_FAILED, "D3DERR_TEXTURE_CREATE_FAILED"},
    {D3DERR_TEXTURE_DESTROY_FAILED, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {D3DERR_TEXTURE_LOCK_FAILED, "D3DERR_TEXTURE_LOCK_FAILED"},
    {D3DERR_TEXTURE_UNLOCK_FAILED, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {D3DERR_TEXTURE_LOAD_FAILED, "D3DERR_TEXTURE_LOAD_FAILED"},
    {D3DERR_TEXTURE_SWAP_FAILED, "D3DERR_TEXTURE_SWAP_FAILED"},
    {D3DERR_TEXTURE_LOCKED, "D3DERR_TEXTURE_LOCKED"},
    {D3DERR_TEXTURE_NOT_LOCKED, "D3DERR_TEXTURE_NOT_LOCKED"},
    {D3DERR_TEXTURE_GETSURF_FAILED, "D3DERR_TEXTURE_GETSURF_FAILED"},
    {D3DERR_MATRIX_CREATE_FAILED, "D3DERR_MATRIX_CREATE_FAILED"},
    {D3DERR_MATRIX_DESTROY_FAILED, "D3DERR_MATRIX_DESTROY_FAILED"},
    {D3DERR_MATRIX_SETDATA_FAILED, "D3DERR_MATRIX_SETDATA_FAILED"},
    {D3DERR_MATRIX_GETDATA_FAILED, "D3DERR_MAXTRIX_GETDATA_FAILED"},
    {D3DERR_SETVIEWPORTDATA_FAILED, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {D3DERR_INVALIDCURRENTVIEWPORT, "D3DERR_INVALIDCURRENTVIEWPORT"},
    {D3DERR_INVALIDPRIMITIVETYPE, "D3DERR_INVALIDPRIMITIVETYPE"},
    {D3DERR_INVALIDVERTEXTYPE, "D3DERR_INVALIDVERTEXTYPE"},
    {D3DERR_TEXTURE_BADSIZE, "D3DERR_TEXTURE_BADSIZE"},
    {D3DERR_INVALIDRAMPTEXTURE, "D3DERR_INVALIDRAMPTEXTURE"},
    {D3DERR_MATERIAL_CREATE_FAILED, "D3DERR_MATERIAL_CREATE_FAILED"},
    {D3DERR_MATERIAL_DESTROY_FAILED, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {D3DERR_MATERIAL_SETDATA_FAILED, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {D3DERR_MATERIAL_GETDATA_FAILED, "D3DERR_MATERIAL_GETDATA_FAILED"},
    {D3DERR_INVALIDPALETTE, "D3DERR_INVALIDPALETTE"},
    {D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"},
    {D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"},
    {D3DERR_SURFACENOTINVIDMEM, "D3DERR_SURFACENOTINVIDMEM"},
    {D3DERR_LIGHT_SET_FAILED, "D3DERR_LIGHT_SET_FAILED"},
    {D3DERR_LIGHTHASVIEWPORT, "D3DERR_LIGHTHASVIEWPORT"},
    {D3DERR_LIGHTNOTINTHISVIEWPORT, "D3DERR_LIGHTNOTINTHISVIEWPORT"},
    {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {D3DERR_SCENE_BEGIN_FAILED, "D3DERR_SCENE_BEGIN_FAILED"},
    {D3DERR_SCENE_END_FAILED, "D3DERR_SCENE_END_FAILED"},
    {D3DERR_INBEGIN, "D3DERR_INBEGIN"},
    {D3DERR_NOTINBEGIN, "D3DERR_NOTINBEGIN"},
    {D3DERR_NOVIEWPORTS, "D3DERR_NOVIEWPORTS"},
    {D3DERR_VIEWPORTDATANOTSET, "D3DERR_VIEWPORTDATANOTSET"},
    {D3DERR_VIEWPORTHASNODEVICE, "D3DERR_VIEWPORTHASNODEVICE"},
    {D3DERR_NOCURRENTVIEWPORT, "D3DERR_NOCURRENTVIEWPORT"},
    {kAppGeneric, "APPERR_GENERIC"},
    {kAppInvalidParams, "APPERR_INVALIDPARAMS"},
    {kAppNotInitialized, "APPERR_NOT_INITIALIZED"},
};

// Searches the DirectDraw table first, then the Direct3D one, and the first match wins. Null means
// that neither knows the code; errorName then makes up a text.
const char* knownName(HRESULT result) {
    for (const ZxResultName& n : kZxDirectDrawResultNames)
        if (n.code == result) return n.name;
    for (const ZxResultName& n : kDirect3DNames)
        if (n.code == result) return n.name;
    return nullptr;
}

std::mutex gWarningMutex;
// Allocated once and never freed, so that a warning raised while static objects are being
// destroyed still finds a live function object.
std::function<void(const std::string&)>& warningCapture() {
    static auto* capture = new std::function<void(const std::string&)>();
    return *capture;
}

void vtrace(int level, const char* format, va_list args) {
    if (level <= kTraceThreshold) return;
    // vsnprintf cuts longer text at 1023 characters and still ends it with a null; the prefix and
    // line end are added afterwards, so they are never cut.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = "D3D: ";
    line += text;
    line += "\r\n";
    OutputDebugStringA(line.c_str());
}

}  // namespace

void traceD3D(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vtrace(level, format, args);
    va_end(args);
}

void traceD3DError(HRESULT result, const char* format, ...) {
    // Only 0 is silent. Another success code, such as S_FALSE (1), is traced like an error.
    if (result == 0) return;
    char name[128];
    errorName(result, name, sizeof name);
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The caller's text goes in as an argument, not as the format, so a percent sign in it is not
    // interpreted again. Level 2 lies above the threshold of 0, so the line is written.
    traceD3D(2, "DD/D3D Error = %s\r\n%s", name, text);
}

void traceD3DFailure(HRESULT result, const char* module, long line) {
    traceD3DError(result, "File = %s, Line = #%ld\n", module, line);
}

int errorName(HRESULT result, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    char unknown[40];
    const char* name = knownName(result);
    if (!name) {
        // Only the low 16 bits are shown: 0x80004005 becomes "Unknown Error #16389", since 0x4005
        // is 16389. The longest such text has 20 characters and fits the buffer.
        std::snprintf(unknown, sizeof unknown, "Unknown Error #%ld", static_cast<long>(result & 0xFFFF));
        name = unknown;
    }
    // One place is kept for the null: with size 8, at most 7 characters of the name are copied.
    size_t n = std::min(std::strlen(name), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name, n);
    buffer[n] = 0;
    return 1;
}

void warnD3D(const char* text) {
    // The capture runs while the mutex is held, so it must not call warnD3D or
    // setD3DWarningCapture itself: std::mutex cannot be locked twice by one thread. In return, a
    // capture cannot be replaced while it is running.
    std::lock_guard<std::mutex> lock(gWarningMutex);
    if (warningCapture() && text) warningCapture()(text);
}

void setD3DWarningCapture(std::function<void(const std::string&)> capture) {
    std::lock_guard<std::mutex> lock(gWarningMutex);
    // An empty function, which null converts to, tests false in warnD3D and so silences the
    // warnings again.
    warningCapture() = std::move(capture);
}
