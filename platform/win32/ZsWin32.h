#pragma once
// The system-services calls: kernel, registry, windows and messages, and a small GDI.
// Text is UTF-8. A failing call sets the thread's last error (GetLastError).
#include "ZsWin32Types.h"

// ---- kernel ----------------------------------------------------------------------------
BOOL GetVersionExA(OSVERSIONINFOA* info);
DWORD GetLastError();
void SetLastError(DWORD code);
// FROM_SYSTEM texts for the codes this layer sets; with ALLOCATE_BUFFER, buffer is a char**
// receiving memory to free with LocalFree. Returns the characters written, 0 on failure.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     void* arguments);
HLOCAL LocalFree(HLOCAL memory);
// A plain library name, or an absolute path to a file (never searched for). Calls the
// library's DllMain (ZsDllMain.h) after its first load.
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Calls the library's DllMain before its last free.
BOOL FreeLibrary(HMODULE module);
// A null module names the running program.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
// A module already loaded under that library name, without loading it or counting a load.
HMODULE GetModuleHandleA(LPCSTR moduleName);
void OutputDebugStringA(LPCSTR text);
DWORD GetTickCount();
DWORD timeGetTime();
DWORD GetCurrentThreadId();
// Event objects only: unnamed (name must be null), without security attributes. A set
// event wakes the threads that wait for it with MsgWaitForMultipleObjects; an auto-reset
// one lets one wait through and resets. CloseHandle of an event in a wait leaves the wait
// holding it until it ends.
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE object);

// ---- registry --------------------------------------------------------------------------
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                     void* security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD nameSize);
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                   LPDWORD classSize, FILETIME* lastWrite);
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize);
LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                      LPDWORD maxValueLen, LPDWORD securityDescriptor, FILETIME* lastWrite);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);

// ---- windows ---------------------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// The window's text, cut to size characters with its zero; the characters copied.
int GetWindowTextA(HWND window, LPSTR text, int size);
int GetWindowTextLengthA(HWND window);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
int GetSystemMetrics(int index);
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode);
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// ---- clipboard formats ------------------------------------------------------------------
// Names registered for the process, numbered from 0xC000 (the same name, case-insensitive,
// gives the same number); 0 for an empty or null name.
UINT RegisterClipboardFormatA(LPCSTR name);
// Copies the name, truncated to size - 1 characters and a zero; the characters copied, 0
// for an unknown format.
int GetClipboardFormatNameA(UINT format, LPSTR text, int size);

// ---- messages --------------------------------------------------------------------------
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// Not a system call: runs call(context) on the thread when its loop dispatches the posted
// message (layers above deliver work to a thread through its own queue). FALSE when the
// thread has no queue; the call is then never made.
using ZsThreadCall = void (*)(void* context);
BOOL ZsPostThreadCall(DWORD threadId, ZsThreadCall call, void* context);
// Waits until one of count events (at most MAXIMUM_WAIT_OBJECTS) is set or the calling
// thread's queue holds something to retrieve, or timeoutMs of real time passed (INFINITE:
// no limit). WAIT_OBJECT_0 + i for the first set event i, WAIT_OBJECT_0 + count for a
// message, WAIT_TIMEOUT; WAIT_FAILED for a handle that is not an open event or waitAll
// with handles (not supported).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL UpdateWindow(HWND window);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
SHORT GetKeyState(int virtualKey);
// The system's cursors by number (no instance), or a module's cursor resource (ZsCursor.h).
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Planes of bits, rows padded to 16 bits: AND 1 and XOR 0 see-through, XOR 1 white, else black.
HCURSOR CreateCursor(HINSTANCE instance, int hotX, int hotY, int width, int height, const void* andPlane,
                     const void* xorPlane);
BOOL DestroyCursor(HCURSOR cursor);
// Also shows it on the display's windows.
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT* point);

// ---- resources and menus ---------------------------------------------------------------
// A module's resources come from its ZsResourceTable export (ZsResources.h). Bitmap
// resources are PNG images: LoadBitmapA makes a 32-bit bitmap, LoadImageA with
// LR_CREATEDIBSECTION keeps a palette image's indices and colours.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
// Popup menus; tracking asks ZsMenu's chooser (ZsMenu.h) and posts the choice as
// WM_COMMAND to the owner (TPM_RETURNCMD: answers it).
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
BOOL InsertMenuItemW(HMENU menu, UINT position, BOOL byPosition, const MENUITEMINFOW* info);
BOOL DrawMenuBar(HWND window);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params);
// The cursor last set (SetCursor).
HCURSOR GetCursor();

// ---- GDI -------------------------------------------------------------------------------
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
// SRCCOPY, SRCAND, SRCPAINT and NOTSRCCOPY.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// Only 0xAACC0020: source where the mask bitmap is not black, destination kept elsewhere.
BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, HBITMAP mask,
             int maskX, int maskY, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
int MulDiv(int number, int numerator, int denominator);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
HBRUSH CreateSolidBrush(COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
HPEN CreatePen(int style, int width, COLORREF colour);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
int SetROP2(HDC dc, int mode);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int SelectClipRgn(HDC dc, HRGN region);
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int GetDeviceCaps(HDC dc, int index);
HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
// The entries from start (null entries: the palette's size).
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
// Drawing with a pen and brush: the outline in the selected pen, centred on the edges
// (right and bottom excluded), the inside in the selected brush (nothing for NULL_BRUSH).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Device to logical coordinates: every context maps them one to one.
BOOL DPtoLP(HDC dc, POINT* points, int count);
// Text in the selected font and text colour, anti-aliased; an opaque background mode fills
// the text's cells with the background colour first. The cell's top is at y. TextOutA
// takes UTF-8. A character the font lacks is drawn as the font's missing-glyph box.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
// Lines split at "\n" ("\r\n" too; DT_SINGLELINE keeps one line), each aligned by DT_LEFT,
// DT_CENTER or DT_RIGHT within rect and clipped to it unless DT_NOCLIP. DT_CALCRECT draws
// nothing: rect's right and bottom are set to fit the text from its left and top. A
// length of -1 takes the text up to its zero. Answers the text's height, 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);
// Fonts are TrueType faces found through fontconfig. "Times New Roman", "Arial" and
// "Courier New" stand for DejaVu Serif, Sans and Sans Mono; a name may end in " Bold",
// " Italic" or " Bold Italic". Another name must be a family fontconfig knows, else the
// call fails; an empty name picks by pitch and family. A positive height is the cell
// height, a negative one the character (em) height, in pixels at 96 dots per inch; an em
// above 8192 pixels fails.
// Text between UTF-16 and a code page (CP_ACP is UTF-8 here; others go through iconv as
// "CP<n>"). A count of -1 takes the text up to and with its zero. outSize 0 answers the
// size needed; 0 is failure. A character the code page lacks becomes defaultChar (or "?")
// and sets *usedDefaultChar; bytes that are no character of the code page become U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR out, int outSize,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, LPWSTR out, int outSize);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Unhinted outlines of the font selected into dc. GGO_METRICS fills metrics only;
// GGO_NATIVE writes the contours, each starting on an on-curve point, and answers their
// size (the size alone when buffer is null). GDI_ERROR for a character the font lacks.
// The A form takes a single-byte character (ASCII, as the code page is UTF-8), the W
// form a Unicode code.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix);
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* matrix);


// ---- dialogs, property sheets and message boxes --------------------------------------
// Pages and dialogs come from templates registered with ZsDialogTemplates.
#include "ZsDialogTypes.h"
// Modal on the calling thread; 1 confirmed, 0 cancelled, -1 failed.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);
// Ends the open property sheet that window is (or holds) with result.
BOOL EndDialog(HWND window, INT_PTR result);
HWND GetActiveWindow();
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
HWND GetDlgItem(HWND dialog, int id);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// A modeless dialog of the template: a child of parent when there is one.
HWND CreateDialogParamA(HINSTANCE module, LPCSTR name, HWND parent, DLGPROC proc, LPARAM init);
// A modal dialog of the template; EndDialog's result.
INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init);
BOOL GetOpenFileNameA(OPENFILENAMEA* request);
DWORD CommDlgExtendedError();
// GW_CHILD: the first child; GW_HWNDNEXT: the next sibling.
HWND GetWindow(HWND window, UINT relation);
