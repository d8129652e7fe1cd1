/*
 * Shows a modal dialog for picking a file and writes the chosen path back into the caller's
 * request. run() checks the request, builds a Session on its stack and passes its address through
 * ZsModalDialog::run() to the dialog procedure, which turns control notifications into calls on
 * it. Picking or typing a folder lists that folder and keeps the dialog open; a name that passes
 * the checks in open() fills the request and ends the dialog. Failures before the dialog opens are
 * reported through lastError(), while a cancel leaves it at 0.
 */
#include "ZsOpenFileDialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ZpLog.h"
#include "ZsModalDialog.h"
#include "ZsWin32.h"

namespace fs = std::filesystem;

namespace {

// Per thread, so one thread's dialog does not overwrite the error another is about to read.
thread_local DWORD gLastError = 0;

// The path without "." and ".." and without a trailing separator.
fs::path normal(const fs::path& path) {
    // Works on the text alone: "/data/sub/.." first becomes "/data/" and then "/data", while the
    // root "/" keeps its separator.
    fs::path out = path.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
    return out;
}

constexpr int kWidth = 420;
constexpr int kHeight = 300;

struct Filter {
    std::string description;
    std::string patterns;
};

// The pairs of a filter text: description, patterns, ..., ended by an empty string.
std::vector<Filter> parseFilters(LPCSTR text) {
    std::vector<Filter> filters;
    if (!text) return filters;
    for (const char* p = text; *p;) {
        Filter f;
        f.description = p;
        p += f.description.size() + 1;
        // A description with no patterns after it ends the list and is dropped.
        if (!*p) break;
        f.patterns = p;
        p += f.patterns.size() + 1;
        filters.push_back(f);
    }
    return filters;
}

// The state of one open dialog. It holds a reference to the caller's request, which must outlive
// it and is written only by open().
class Session {
public:
    explicit Session(OPENFILENAMEA& request) : mRequest(request) {
        std::vector<Filter> filters = parseFilters(request.lpstrFilter);
        // The index counts from 1, and 0 is taken as 1. An index past the last pair leaves mFilter
        // empty, so the next step falls back to all files.
        DWORD index = request.nFilterIndex ? request.nFilterIndex : 1;
        if (index <= filters.size()) mFilter = filters[index - 1];
        if (mFilter.patterns.empty()) mFilter = {"All Files", "*"};
        std::string start = request.lpstrFile ? request.lpstrFile : "";
        std::error_code error;
        // The initial folder wins and leaves the start name whole. Otherwise an existing folder in
        // lpstrFile is split off: "/data/a.txt" starts in "/data" with "a.txt" in the name box.
        // Failing both, the current directory is used.
        if (request.lpstrInitialDir && *request.lpstrInitialDir) {
            mFolder = request.lpstrInitialDir;
        } else if (!start.empty() && fs::path(start).has_parent_path() && fs::is_directory(fs::path(start).parent_path(), error)) {
            mFolder = fs::path(start).parent_path().string();
            start = fs::path(start).filename().string();
        } else {
            mFolder = fs::current_path(error).string();
        }
        mStartName = start;
    }

    ZsDialogTemplate dialog() const {
        using K = ZsControlKind;
        const char* caption = mRequest.lpstrTitle ? mRequest.lpstrTitle : "Open";
        return {caption, kWidth, kHeight,
                {
                    {-1, K::Static, "Look in:", 10, 12, 70, 16, 0},
                    {kOfnFolderText, K::Static, "", 84, 12, 326, 16, 0},
                    {kOfnFileList, K::ListBox, "", 10, 34, 400, 170, 0},
                    {-1, K::Static, "File name:", 10, 216, 80, 16, 0},
                    {kOfnNameEdit, K::Edit, "", 94, 212, 224, 22, 0},
                    {-1, K::Static, "Files of type:", 10, 246, 80, 16, 0},
                    {kOfnTypeText, K::Static, "", 94, 246, 224, 16, 0},
                    {IDOK, K::PushButton, "&Open", 330, 210, 80, 24, 0},
                    {IDCANCEL, K::PushButton, "Cancel", 330, 242, 80, 24, 0},
                }};
    }

    void initialise(HWND dialog) {
        mDialog = dialog;
        SetDlgItemTextA(dialog, kOfnNameEdit, mStartName.c_str());
        std::string type = mFilter.description + " (" + mFilter.patterns + ")";
        SetDlgItemTextA(dialog, kOfnTypeText, mFilter.description == "All Files" ? "All Files" : type.c_str());
        show(mFolder);
    }

    void show(const std::string& folder) {
        mFolder = folder;
        // picked() uses the list box index as an index into mItems, so both must hold the same
        // entries in the same order.
        mItems = ZsOpenFileDialog::listFolder(folder, mFilter.patterns);
        SetDlgItemTextA(mDialog, kOfnFolderText, folder.c_str());
        HWND list = GetDlgItem(mDialog, kOfnFileList);
        // A fresh list: the old one's items go with its window state.
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (const std::string& item : mItems)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }

    void picked(int index) {
        // LB_GETCURSEL answers a negative value when nothing is selected.
        if (index < 0 || static_cast<size_t>(index) >= mItems.size()) return;
        const std::string& item = mItems[index];
        // listFolder() puts folder names in brackets: "[sub]" picked in "/data" opens "/data/sub".
        // show() replaces mItems, so item must not be used after that call.
        if (item.size() > 2 && item.front() == '[' && item.back() == ']') {
            show(normal(fs::path(mFolder) / item.substr(1, item.size() - 2)).string());
            SetDlgItemTextA(mDialog, kOfnNameEdit, "");
            return;
        }
        SetDlgItemTextA(mDialog, kOfnNameEdit, item.c_str());
    }

    // Open: true when the dialog may end with the path written out.
    bool open() {
        char typed[4096];
        GetDlgItemTextA(mDialog, kOfnNameEdit, typed, sizeof typed);
        std::string name = typed;
        if (name.empty()) return false;
        // A relative name counts from the folder on show, not from the process's current
        // directory, so typing ".." goes up one level.
        fs::path path = fs::path(name).is_absolute() ? fs::path(name) : fs::path(mFolder) / name;
        path = normal(path);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            show(path.string());
            SetDlgItemTextA(mDialog, kOfnNameEdit, "");
            return false;
        }
        const char* caption = mRequest.lpstrTitle ? mRequest.lpstrTitle : "Open";
        std::string full = path.string();
        // The existence checks apply only when the caller set their flags; the length check below
        // always does. Each refusal returns before anything is written to the request.
        if ((mRequest.Flags & OFN_PATHMUSTEXIST) && !fs::is_directory(path.parent_path(), error)) {
            refuse(name + "\nPath does not exist.\nCheck the path and try again.", caption);
            return false;
        }
        if ((mRequest.Flags & OFN_FILEMUSTEXIST) && !fs::exists(path, error)) {
            refuse(name + "\nFile not found.\nCheck the file name and try again.", caption);
            return false;
        }
        // The terminating null needs room too: with nMaxFile 260, a path of 259 characters fits
        // and one of 260 is refused rather than cut.
        if (full.size() + 1 > mRequest.nMaxFile) {
            refuse(full + "\nThe path is too long: this program takes paths of at most " +
                       std::to_string(mRequest.nMaxFile ? mRequest.nMaxFile - 1 : 0) + " characters.",
                   caption);
            return false;
        }
        std::memcpy(mRequest.lpstrFile, full.c_str(), full.size() + 1);
        size_t slash = full.rfind('/');
        // For "/data/a.txt" the slash is at 5 and the dot at 7, giving a file offset of 6 and an
        // extension offset of 8. In "/v1.2/readme" the last dot lies before the file name, so the
        // extension offset is 0. Both are capped to fit a WORD.
        size_t offset = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = full.rfind('.');
        mRequest.nFileOffset = static_cast<WORD>(std::min<size_t>(offset, 0xFFFF));
        mRequest.nFileExtension =
            dot == std::string::npos || dot < offset ? 0 : static_cast<WORD>(std::min<size_t>(dot + 1, 0xFFFF));
        if (mRequest.lpstrFileTitle && mRequest.nMaxFileTitle > 0) {
            std::string title = full.substr(offset);
            // Unlike the path, the title is cut to fit, leaving one byte for the null.
            size_t n = std::min<size_t>(title.size(), mRequest.nMaxFileTitle - 1);
            std::memcpy(mRequest.lpstrFileTitle, title.data(), n);
            mRequest.lpstrFileTitle[n] = '\0';
        }
        return true;
    }

    static INT_PTR proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* session = reinterpret_cast<Session*>(lParam);
            // Later messages carry no session pointer, so it is kept in the window. Messages that
            // arrive before this one find null there and go unhandled.
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lParam);
            session->initialise(dialog);
            return TRUE;
        }
        auto* session = reinterpret_cast<Session*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        if (!session || message != WM_COMMAND) return FALSE;
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kOfnFileList && code == LBN_SELCHANGE) {
            session->picked(static_cast<int>(SendDlgItemMessageA(dialog, kOfnFileList, LB_GETCURSEL, 0, 0)));
            return TRUE;
        }
        if (id == IDOK && code == BN_CLICKED) {
            // When open() answers false, it has shown a folder or refused the name, or the box was
            // empty, and the dialog stays up.
            if (session->open()) EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }

private:
    void refuse(const std::string& text, const char* caption) {
        ZpLog::postTrace("GetOpenFileNameA: %s\n", text.c_str());
        MessageBoxA(mDialog, text.c_str(), caption, MB_OK | MB_ICONWARNING);
    }

    OPENFILENAMEA& mRequest;
    HWND mDialog = nullptr;
    Filter mFilter;
    std::string mFolder;
    std::string mStartName;
    std::vector<std::string> mItems;
};

}  // namespace

DWORD ZsOpenFileDialog::lastError() { return gLastError; }

std::vector<std::string> ZsOpenFileDialog::listFolder(const std::string& folder, const std::string& patterns) {
    std::vector<std::string> folders, files;
    std::vector<std::string> wanted;
    // Splits at semicolons and skips empty pieces: "*.txt;;*.log" gives two patterns. The last
    // piece sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= patterns.size();) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        if (end > start) wanted.push_back(patterns.substr(start, end - start));
        start = end + 1;
    }
    std::error_code error;
    // A folder that cannot be read gives an empty list instead of an exception, and an error
    // midway ends the walk with the entries found so far.
    for (fs::directory_iterator it(folder, error), last; !error && it != last; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Kept apart from error, which the loop condition tests, so one entry whose kind cannot be
        // read does not stop the listing.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            // Folders are listed whatever the patterns say, so the user can still move through
            // them.
            folders.push_back("[" + name + "]");
            continue;
        }
        for (const std::string& pattern : wanted)
            if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
                files.push_back(name);
                // A file that matches several patterns is listed once.
                break;
            }
    }
    // Sorted separately so that folders come before files. The order is by byte value, which puts
    // "Z" before "a".
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

BOOL ZsOpenFileDialog::run(OPENFILENAMEA& request) {
    gLastError = 0;
    // Checked first, since a smaller structure may lack the fields read below.
    if (request.lStructSize < sizeof(OPENFILENAMEA)) {
        gLastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!request.lpstrFile || request.nMaxFile == 0) {
        gLastError = FNERR_INVALIDFILENAME;
        return FALSE;
    }
    // May live on the stack because ZsModalDialog::run() returns only after the dialog is closed.
    Session session(request);
    // IDCANCEL is the unanswered result, so a headless run without a driver looks like a user's
    // cancel: FALSE with no error.
    INT_PTR result = ZsModalDialog::run(session.dialog(), request.hInstance, request.hwndOwner, &Session::proc,
                                        reinterpret_cast<LPARAM>(&session), IDCANCEL);
    if (result == -1) gLastError = CDERR_INITIALIZATION;
    return result == IDOK ? TRUE : FALSE;
}
