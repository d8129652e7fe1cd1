#pragma once
// The open-file dialog: a modal dialog with the folder shown, the list of its subfolders
// and of the files that match the chosen filter, the name edit, Open and Cancel. Open
// takes the typed or picked name (relative to the folder shown); a folder is entered,
// a path the flags require to exist and does not is refused with a message, and so is a
// path that does not fit the caller's buffer: nothing is ever cut.
#include <string>
#include <vector>

#include "ZsDialogTypes.h"

class ZsOpenFileDialog {
public:
    static BOOL run(OPENFILENAMEA& request);
    // CommDlgExtendedError: the calling thread's last failure, 0 after success or Cancel.
    static DWORD lastError();

    // What the folder shows: subfolders as "[name]" first, then the files matching one of
    // patterns (";" between, letter case ignored), each group sorted.
    static std::vector<std::string> listFolder(const std::string& folder, const std::string& patterns);
};
