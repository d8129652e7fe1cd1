// Kernel calls: version, last error, message texts, modules, debugger output, clock, threads,
// events.
#include <dlfcn.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ZptLibraryResolver.h"
#include "ZptWin32Library.h"
#include "ZsClock.h"
#include "ZsDebugOutput.h"
#include "ZsDllMain.h"
#include "ZsEvent.h"
#include "ZsModules.h"
#include "ZsVersion.h"
#include "ZsWin32.h"

namespace {

// One value per thread, so a failure on one thread does not disturb another's error code.
thread_local DWORD tLastError = 0;

struct ErrorText {
    DWORD code;
    const char* text;
};

// FormatMessageA searches this table, so a code needs a row here to have a text. The texts keep
// their closing line break, which counts towards the returned length.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command.\r\n"},
    {ERROR_NOT_READY, "The device is not ready.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\r\n"},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.\r\n"},
    {ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist.\r\n"},
    {ERROR_CLASS_HAS_WINDOWS, "Class still has open windows.\r\n"},
    {ERROR_INVALID_THREAD_ID, "Invalid thread identifier.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.\r\n"},
};

// The module's own DllMain: a lookup through the handle also finds the entries of the
// libraries it depends on, which are not its own.
ZsDllMainProc ownEntry(HMODULE module) {
    void* entry = dlsym(module, "DllMain");
    if (!entry) return nullptr;
    Dl_info info{};
    struct link_map* owner = nullptr;
    struct link_map* wanted = nullptr;
    // Compares the link map of the object containing the address with that of the handle. If
    // either query fails, the module is treated as having no DllMain.
    if (!dladdr1(entry, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ||
        dlinfo(module, RTLD_DI_LINKMAP, &wanted) != 0 || owner != wanted)
        return nullptr;
    return reinterpret_cast<ZsDllMainProc>(entry);
}

std::string programFile() {
    char path[4096];
    // readlink adds no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    path[n] = 0;
    return path;
}

// The open event behind a handle, or null with the error set.
std::shared_ptr<ZsEvent> openEvent(HANDLE handle) {
    auto found = ZsEvent::find(handle);
    if (!found) SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in the size before the call; a structure of another size is refused and
    // left untouched.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    ZsVersion::get(info->dwMajorVersion, info->dwMinorVersion, info->dwBuildNumber, info->dwPlatformId);
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD code) { tLastError = code; }

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, void*) {
    const char* text = nullptr;
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        for (const ErrorText& e : kErrorTexts)
            if (e.code == messageId) text = e.text;
    if (!text || !buffer) {
        // A missing text is reported ahead of a missing buffer.
        SetLastError(text ? ERROR_INVALID_PARAMETER : ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    size_t length = std::strlen(text);
    // In this mode buffer is really the address of a char pointer, and size is only a minimum.
    // "Access is denied." with its line break has 19 characters: size 0 allocates 20 bytes, size
    // 256 allocates 256, and both return 19.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t bytes = length + 1 > size ? length + 1 : size;
        char* memory = static_cast<char*>(std::malloc(bytes));
        if (!memory) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(memory, text, length + 1);
        *reinterpret_cast<char**>(buffer) = memory;
        return static_cast<DWORD>(length);
    }
    // The terminator must fit as well: those 19 characters need a size of 20. Nothing is copied
    // when the buffer is too short.
    if (size < length + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return static_cast<DWORD>(length);
}

// Must stay the counterpart of the malloc in FormatMessageA, whose callers release the text here.
// Null is accepted.
HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name || ZsModules::isAbsent(name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // An absolute path is opened as given; other names go through the Win32 library lookup.
    HMODULE module = name[0] == '/' ? ZptLibraryResolver::openPath(name) : ZptWin32Library::LoadWin32Library(name);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Only the load that brings the count to 1 runs DllMain; later loads just add to the count.
    if (ZsModules::noteLoad(module, name) == 1) {
        ZsDllMainProc entry = ownEntry(module);
        // A refused attach is undone while the library is still mapped: detach, then the count,
        // then the library itself. The error is set last so that nothing DllMain does can
        // overwrite it.
        if (entry && !entry(module, DLL_PROCESS_ATTACH, nullptr)) {
            entry(module, DLL_PROCESS_DETACH, nullptr);
            ZsModules::noteFree(module);
            ZptWin32Library::FreeWin32Library(module);
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* address = ZptWin32Library::GetWin32ProcAddress(module, name);
    if (!address) SetLastError(ERROR_PROC_NOT_FOUND);
    return address;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The count is taken first, so that of two threads freeing at once only one detaches.
    if (ZsModules::noteFree(module) == 0)
        if (ZsDllMainProc entry = ownEntry(module)) entry(module, DLL_PROCESS_DETACH, nullptr);
    // Released only after the detach call, because the entry point's code lies in the library
    // being released.
    if (ZptWin32Library::FreeWin32Library(module)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    std::string path;
    // A null module means the program itself and skips the lookup.
    if (!module || !ZptWin32Library::GetWin32ModuleFileName(module, path)) {
        // The program itself has no file name in its link map entry.
        void* program = dlopen(nullptr, RTLD_LAZY);
        // Only the handle's value is compared, so the reference taken by dlopen can be given back
        // at once.
        bool isProgram = !module || module == program;
        if (program) dlclose(program);
        if (!isProgram) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = programFile();
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A truncated path is still terminated, and the return value equals size. For a path of 9
    // characters, size 9 stores 8 and returns 9, while size 10 stores them all and also returns 9,
    // so callers must compare the result with size.
    if (path.size() + 1 > size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module) {
    if (!module) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    // Each route below that succeeds takes a reference through dlopen, which the flag check at the
    // end either gives back or leaves to the caller.
    void* handle = nullptr;
    // With this flag moduleName is not a string but any address inside the wanted module.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (!moduleName || !dladdr(moduleName, &info) || !info.dli_fname) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        // An address in the program itself: its file is not opened again by name.
        if (!handle) handle = dlopen(nullptr, RTLD_LAZY);
    } else if (!moduleName) {
        handle = dlopen(nullptr, RTLD_LAZY);
    } else {
        std::string file = ZptLibraryResolver::fileNameFor(moduleName);
        // RTLD_NOLOAD finds a library only if it is already loaded, so asking for a handle never
        // loads one. An empty file name leaves the handle null.
        if (!file.empty()) handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // Without the unchanged-count flag the caller owns one reference, as a load would.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) dlclose(handle);
    *module = handle;
    return TRUE;
}

// The handle is borrowed: it stays valid only while something else keeps the module loaded, and
// must not be passed to FreeLibrary. On failure the result is null.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, moduleName, &module);
    return module;
}

void OutputDebugStringA(LPCSTR text) { ZsDebugOutput::write(text); }

// Keeps the low 32 bits of the millisecond clock, so it wraps after about 49.7 days. Unsigned
// subtraction still gives the right interval: from 4294967290 to 4 is 10.
DWORD GetTickCount() { return static_cast<DWORD>(ZsClock::now()); }

// Reads the same clock as GetTickCount, so values from the two can be compared.
DWORD timeGetTime() { return static_cast<DWORD>(ZsClock::now()); }

DWORD GetCurrentThreadId() {
    // The kernel's thread id, asked for once per thread and then reused.
    thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name) {
    // Only unnamed events without security attributes are offered; other requests fail instead of
    // having those arguments ignored.
    if (security || name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ZsEvent::open(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event) {
    // The shared pointer keeps the event alive through the call, even if another thread closes the
    // handle meanwhile.
    auto found = openEvent(event);
    if (found) found->set();
    return found ? TRUE : FALSE;
}

BOOL ResetEvent(HANDLE event) {
    auto found = openEvent(event);
    if (found) found->reset();
    return found ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE object) {
    // Only event handles are recognised here; other values fail with ERROR_INVALID_HANDLE.
    if (ZsEvent::close(object)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
