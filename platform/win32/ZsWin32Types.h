/*
 * Declares the vocabulary that window, drawing, registry and module code shares with a Win32-style
 * call layer: scalar aliases, handle types, plain structures and numeric constants, with a few
 * helpers that pack and unpack message words. Nothing here makes a call or keeps changing state. A
 * message travels as a MSG whose wParam and lParam are built by the MAKE helpers and taken apart
 * by LOWORD, HIWORD and the GET helpers, so both sides must agree on masks and sign extension. The
 * numeric values and the field order are the contract itself, and changing one alters what
 * existing callers mean.
 */
#pragma once
// Types, structures and constants of the system-services calls, with the names and values
// that code written against those calls expects. Pointer-carrying words (WPARAM, LPARAM,
// LRESULT, window longs, handles) are pointer-width; LONG, DWORD and HRESULT stay 32-bit.
#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
// 16-bit characters, UTF-16 as the wide calls take them.
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using ATOM = uint16_t;
using HRESULT = int32_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = DWORD;
using REGSAM = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;

using HANDLE = void*;
using HGDIOBJ = void*;
using HLOCAL = void*;
// These tags are declared without a body, so each handle becomes a distinct pointer type and
// passing an HDC where an HWND is wanted fails to compile. Handles declared as void*, such as
// HGDIOBJ and HANDLE, accept the typed ones implicitly, but converting back needs a cast.
struct HWND__;
struct HDC__;
struct HBITMAP__;
struct HBRUSH__;
struct HPEN__;
struct HFONT__;
struct HRGN__;
struct HPALETTE__;
struct HCURSOR__;
struct HICON__;
struct HMENU__;
struct HKEY__;
using HWND = HWND__*;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HBRUSH = HBRUSH__*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;
using HPALETTE = HPALETTE__*;
using HCURSOR = HCURSOR__*;
using HICON = HICON__*;
using HMENU = HMENU__*;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using HINSTANCE = void*;
using HMODULE = void*;
using FARPROC = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// BOOL is a 32-bit integer and the Win32 convention is that nonzero means true, so test results
// against zero. Comparing with TRUE misses a result such as 2.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// By Win32 convention this length includes the terminating null, which leaves 259 characters for
// the path itself.
constexpr DWORD MAX_PATH = 260;

// ---- small helpers ---------------------------------------------------------------------
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
// Bits 32 and up of a 64-bit word are dropped by the mask: 0x00780008 gives 0x0078 here and 0x0008
// from LOWORD.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }
// Each half is masked before joining, because a negative lo would otherwise set the bits that
// belong to hi. MAKELPARAM(-1, 2) gives 0x0002FFFF, from which GET_X_LPARAM reads back -1 and
// GET_Y_LPARAM 2.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    // Going through DWORD zero-extends the pair on a 64-bit build, so hi = -1 with lo = 0 yields
    // 0x00000000FFFF0000 and not a negative word.
    return static_cast<LPARAM>(static_cast<DWORD>((static_cast<DWORD>(lo) & 0xffff) |
                                                  ((static_cast<DWORD>(hi) & 0xffff) << 16)));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
// Unlike the pointer-width variants, this result takes its sign from bit 15 of hi: MAKELONG(0,
// 0x8000) is negative.
constexpr LONG MAKELONG(int lo, int hi) { return static_cast<LONG>(static_cast<DWORD>(MAKELPARAM(lo, hi))); }
// Signed 16-bit coordinates of a mouse message.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(lp & 0xffff); }
// The cast to SHORT restores the sign, which matters when the pointer is left of or above the
// origin: a high word of 0xFFF6 becomes -10, where HIWORD would give 65526.
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>((lp >> 16) & 0xffff); }
// The rotation is the signed high word: 0xFF88 reads as -120, one notch of WHEEL_DELTA backwards.
// The low word carries the MK_ button and key flags.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<SHORT>(HIWORD(wp)); }
// Red goes into the lowest byte, so RGB(255, 128, 0) is 0x000080FF. Components are masked, not
// clamped: 256 wraps to 0.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xff); }
// Carries a small integer inside a pointer type, so the result must never be dereferenced or
// treated as text. Win32 tells ids from names by the value being below 0x10000. The
// reinterpret_cast is also what keeps this from being constexpr.
inline LPCSTR MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<LPCSTR>(id); }
// Success is decided by the sign bit alone, so positive codes count as success too; comparing with
// S_OK would reject them.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
// The literal is larger than a signed 32-bit maximum, so it is written unsigned and cast, which
// makes it negative and lets FAILED recognise it.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// ---- structures ------------------------------------------------------------------------
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// By Win32 convention right and bottom lie just outside the rectangle, so left 10 and right 110
// make a width of 100 with no extra 1.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPPOINT = POINT*;

// A null hwnd marks a message posted to the thread and not to a window. By convention pt is in
// screen coordinates, unlike the client coordinates in the lParam of most mouse messages.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// BeginPaint fills this and EndPaint must get the same structure back. rcPaint bounds the area
// needing repair, and a nonzero fErase means the background still has to be erased.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

// WM_CREATE receives a pointer to this in lParam, and lpCreateParams holds the caller's last
// creation argument. Height precedes width and y precedes x, so filling it by position in the
// usual order swaps them.
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct OSVERSIONINFOA {
    // The caller sets this to the structure size before the version call, which uses it to
    // recognise the layout.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

// The two halves form one 64-bit count of 100-nanosecond units. Join them by shifting the high
// half; the structure is only 4-byte aligned, so it should not be read through a 64-bit pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Display settings: the fields the display calls read and fill.
struct DEVMODEA {
    CHAR dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    // Holds DM_ bits naming the members that carry meaning; a member whose bit is clear is not
    // taken as a request.
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

// Blue comes first in memory, the reverse of COLORREF and PALETTEENTRY, so colours must be moved
// component by component between them.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // A positive height means rows are stored bottom-up, a negative one top-down. Uncompressed
    // rows are padded to 4 bytes: 5 pixels at 24 bits take 15 bytes and occupy 16.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table at 8 bits or fewer, that is 256 entries at 8 bits, so it must
    // not be read as an empty table.
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // First element of a variable-length table, so sizeof(BITMAPINFO) has room for one colour. A
    // 256-colour header needs 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// Also variable-length: 4 bytes plus 4 per entry, so 256 entries need 1028 bytes while sizeof
// gives 8.
struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// Glyph outlines in the native format: 16.16 fixed point, a polygon header per contour
// followed by its curve records, each record a type, a point count and that many points.
struct FIXED {
    // The fraction is unsigned and is added to the signed whole part, so -0.5 is stored as value
    // -1 with fract 0x8000.
    WORD fract;
    SHORT value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// Records follow one another without a fixed stride. A record takes 4 + 8 * cpfx bytes, so one
// with 3 points is 28 bytes long, and sizeof must not be used to step to the next.
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};
// The curve records begin 16 bytes after this header, and the next contour begins cb bytes after
// its start. pfxStart is the first point, and the contour closes back to it implicitly.
struct TTPOLYGONHEADER {
    DWORD cb;  // bytes of the header and its curve records
    DWORD dwType;
    POINTFX pfxStart;
};
constexpr WORD TT_PRIM_LINE = 1;
// In a quadratic record the points are control points except the last, which is on the curve;
// between two neighbouring control points an on-curve point lies at their midpoint.
constexpr WORD TT_PRIM_QSPLINE = 2;
constexpr WORD TT_PRIM_CSPLINE = 3;
constexpr DWORD TT_POLYGON_TYPE = 24;

struct LOGFONTA {
    // A negative height asks for the character height and a positive one for the cell height,
    // which includes internal leading. Zero asks for a default size.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Includes the terminating null, so a face name has at most 31 characters.
    CHAR lfFaceName[32];
};

// ---- error codes -----------------------------------------------------------------------
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
// Registry queries report a short buffer with this code and not with ERROR_INSUFFICIENT_BUFFER, so
// retry loops have to test for the one their call family uses.
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// ---- kernel ----------------------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
// Changes the meaning of the buffer argument: it becomes the address of a pointer that receives a
// new allocation, which the caller releases with LocalFree.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
// Leaves sequences such as %1 in the text. Without it, a system message containing inserts would
// look for arguments the caller may not have passed.
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 4;

// ---- registry --------------------------------------------------------------------------
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000u)));
// The cast through LONG sign-extends the value, giving 0xFFFFFFFF80000001 on a 64-bit build.
// Dropping that step would produce a different pointer that no longer equals the predefined root.
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u)));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000005u)));
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
// The low bits are query, enumerate and notify (0x01 + 0x08 + 0x10 = 0x19). KEY_WRITE likewise
// holds set-value and create-subkey (0x02 + 0x04), and both share the bit 0x20000.
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// ---- windows ---------------------------------------------------------------------------
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// Two bits wide, so a caption test must compare (style & WS_CAPTION) with WS_CAPTION; a nonzero
// result alone can come from a plain border.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// The most negative int, a marker and not a coordinate: check for it before doing arithmetic on a
// position or size.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
// Negative offsets select built-in window fields, while offsets from zero up address the extra
// bytes reserved through cbWndExtra.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_USERDATA = -21;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
// This and the next value are pseudo mode numbers. Real modes are counted from 0 upward, so an
// enumeration loop does not reach them.
constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD CDS_UPDATEREGISTRY = 0x01;
constexpr DWORD CDS_TEST = 0x02;
constexpr DWORD CDS_FULLSCREEN = 0x04;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;

// ---- messages --------------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
// Stays pending until the window's update region is validated, normally by BeginPaint, so a
// handler that skips this is called again and again.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_TIMER = 0x0113;
// The layer's own thread message for ZsPostThreadCall.
constexpr UINT ZS_WM_THREADCALL = 0x03FE;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
// Takes the place of the second button-down, and by Win32 rules only windows whose class has
// CS_DBLCLKS receive it.
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
// Application messages start here, so ZS_WM_THREADCALL at 0x03FE stays clear of numbers built as
// WM_USER + n.
constexpr UINT WM_USER = 0x0400;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD INFINITE = 0xFFFFFFFF;
// A satisfied wait returns this plus the index of the handle, so with MAXIMUM_WAIT_OBJECTS handles
// the results run from 0 to 63.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// What a message wait wakes for, and (shifted into the high word) what a peek takes.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | QS_RAWINPUT;
// Leaves out QS_SENDMESSAGE, which QS_ALLINPUT adds: 0x04BF against 0x04FF.
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
constexpr UINT PM_NOYIELD = 0x0002;
// Shifting by 16 gives 0x04070000, which leaves the low word free for PM_REMOVE and PM_NOYIELD to
// be combined with it.
constexpr UINT PM_QS_INPUT = QS_INPUT << 16;
constexpr UINT PM_QS_POSTMESSAGE = (QS_POSTMESSAGE | QS_HOTKEY | QS_TIMER) << 16;
constexpr UINT PM_QS_PAINT = QS_PAINT << 16;
constexpr UINT PM_QS_SENDMESSAGE = QS_SENDMESSAGE << 16;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;

// ---- virtual keys ----------------------------------------------------------------------
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
// The keypad digits run on from here, so digit n is 0x60 + n and 9 is 0x69.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_CLEAR = 0x0C;       // keypad 5 without Num Lock
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_OEM_1 = 0xBA;       // ';'
constexpr int VK_OEM_PLUS = 0xBB;    // '='
constexpr int VK_OEM_COMMA = 0xBC;   // ','
constexpr int VK_OEM_MINUS = 0xBD;   // '-'
constexpr int VK_OEM_PERIOD = 0xBE;  // '.'
constexpr int VK_OEM_2 = 0xBF;       // '/'
constexpr int VK_OEM_3 = 0xC0;       // '`'
constexpr int VK_OEM_4 = 0xDB;       // '['
constexpr int VK_OEM_5 = 0xDC;       // '\'
constexpr int VK_OEM_6 = 0xDD;       // ']'
constexpr int VK_OEM_7 = 0xDE;       // '''

// ---- cursors ---------------------------------------------------------------------------
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDC_IBEAM = MAKEINTRESOURCEA(32513);
inline const LPCSTR IDC_WAIT = MAKEINTRESOURCEA(32514);
inline const LPCSTR IDC_CROSS = MAKEINTRESOURCEA(32515);
inline const LPCSTR IDC_UPARROW = MAKEINTRESOURCEA(32516);
inline const LPCSTR IDC_SIZEALL = MAKEINTRESOURCEA(32646);
inline const LPCSTR IDC_NO = MAKEINTRESOURCEA(32648);
inline const LPCSTR IDC_HAND = MAKEINTRESOURCEA(32649);

// ---- GDI -------------------------------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
// A code is 1 plus the operation's truth table, with pen bits 1100 and screen bits 1010. XOR gives
// 0110, or 6, hence R2_XORPEN is 7; copying the pen gives 1100, or 12, hence 13.
constexpr int R2_BLACK = 1;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_COPYPEN = 13;
constexpr int R2_WHITE = 16;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RGN_ERROR = 0;
// An empty region is a successful result; failure is RGN_ERROR, which is 0.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_PALETTE = 15;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr DWORD BI_RGB = 0;
// Three DWORD channel masks then stand where the colour table would begin, so the allocation must
// include them.
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// tmHeight is ascent plus descent and already includes internal leading; external leading is
// extra. Ascent 13, descent 3 and external leading 1 give a height of 16 and a line step of 17.
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
// The identity transform needs value 1 in eM11 and eM22; a zeroed matrix would collapse the glyph.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD OUT_TT_ONLY_PRECIS = 7;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD CLIP_EMBEDDED = 64;
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_ROMAN = 0x10;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;
// tmPitchAndFamily bits; TMPF_FIXED_PITCH is set for a variable-pitch font.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr int FW_DONTCARE = 0;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD DEFAULT_PITCH = 0;
// Shares bit 0 with TMPF_FIXED_PITCH but has the opposite sense: set in a font request it asks for
// fixed pitch, set in tmPitchAndFamily it reports variable pitch.
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
// Takes effect only together with DT_SINGLELINE, as does DT_BOTTOM.
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// ---- resources, bitmaps and menus ------------------------------------------------------
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;
inline const LPCSTR RT_CURSOR = MAKEINTRESOURCEA(1);
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCEA(2);
constexpr DWORD SRCPAINT = 0x00EE0086;
// Paired with SRCPAINT for masked drawing: AND with a mask clears the shape's pixels, then OR puts
// the image there.
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD NOTSRCCOPY = 0x00330008;
// RGB leaves the top byte zero, so it can never produce this value, and an error stays distinct
// from white.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_MENUBARBREAK = 0x0020;
constexpr UINT MFT_MENUBREAK = 0x0040;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFS_CHECKED = 0x0008;
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
// The chosen item's id becomes the return value and 0 means nothing was chosen, so items need
// nonzero ids.
constexpr UINT TPM_RETURNCMD = 0x0100;
// fMask tells which members are read or filled, using the MIIM_ bits, and cbSize must be set
// before the call.
struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    void* hbmpChecked;
    void* hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    void* hbmpItem;
};
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
// A system colour index. Used as a class background brush it is passed plus one, so 6 here,
// because index 0 would look like a null brush.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNFACE = 15;

// ---- pixel formats (what an OpenGL library describes through DescribePixelFormat) ------
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    // Merges the single-byte fields between cColorBits and dwLayerMask. They cover offsets 10 to
    // 27, so the masks start at 28 and the total is the 40 bytes asserted below.
    BYTE channelBits[18];  // colour, alpha, accumulation, depth, stencil and layer fields
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);
constexpr DWORD PFD_SUPPORT_OPENGL = 0x20;
constexpr DWORD PFD_GENERIC_FORMAT = 0x40;
constexpr DWORD PFD_GENERIC_ACCELERATED = 0x1000;
