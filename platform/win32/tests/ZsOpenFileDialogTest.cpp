// The open-file dialog, driven as a user would: typing, picking, entering folders, the
// paths it refuses and the buffer it never overruns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZsOpenFileDialog.h"
#include "ZsTestDriver.h"
#include "ZsWindowFixture.h"
#include "ZsWin32.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a real folder with sample files, and records the message boxes the dialog raises
// instead of showing them. A test sets initial, builds a request, installs an onDialog hook that
// plays the user, and then calls GetOpenFileNameA, which runs the hook while the dialog is open.
class OpenFileDialogTest : public ZsWindowFixture {
protected:
    void SetUp() override {
        ZsWindowFixture::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        folder = fs::temp_directory_path() / ("zs_ofn_" + std::to_string(getpid()));
        // Creates both levels in one call. This must come before the files, as an ofstream does
        // not create missing folders.
        fs::create_directories(folder / "sub");
        // The mixed case lets the tests check that filters ignore it. The content does not matter,
        // only that the files exist.
        for (const char* name : {"a.wrl", "B.WRL", "notes.txt", "sub/inner.wrl"}) std::ofstream(folder / name) << "x";
        ZsTestDriver::onMessageBoxOfType([this](const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back(caption + ": " + text);
            boxTypes.push_back(type);
            return IDOK;
        });
    }
    void TearDown() override {
        // The hooks set by the tests capture their locals by reference, so the hook must not
        // outlive the test.
        ZsTestDriver::onDialog(nullptr);
        ZsTestDriver::onMessageBox(nullptr);
        fs::remove_all(folder);
        ZsWindowFixture::TearDown();
    }

    // The request a world picker makes, in a buffer of size characters.
    OPENFILENAMEA request(char* buffer, DWORD size, DWORD flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST) {
        // Zero-initialised, so each field not set below is null or 0.
        OPENFILENAMEA r{};
        r.lStructSize = sizeof r;
        // Pairs of label and pattern, each ended by a null. The list ends with an empty string,
        // for which the literal's own terminator supplies the second null.
        r.lpstrFilter = "VRML Files\0*.wrl\0All Files\0*\0";
        // Filter indexes start at 1, so this picks the VRML pair.
        r.nFilterIndex = 1;
        r.lpstrFile = buffer;
        r.nMaxFile = size;
        // The request only borrows this pointer, so initial has to be set before request() is
        // called and left alone until the dialog has returned.
        r.lpstrInitialDir = initial.c_str();
        r.Flags = flags;
        return r;
    }

    // Reads a control's text through a fixed buffer, so a text of 1024 characters or more would
    // come back cut.
    static std::string text(HWND dialog, int id) {
        char out[1024];
        GetDlgItemTextA(dialog, id, out, sizeof out);
        return out;
    }

    fs::path folder;
    std::string initial;
    std::vector<std::string> boxes;
    // Runs parallel to boxes: the same index is the same message box.
    std::vector<UINT> boxTypes;
};

TEST_F(OpenFileDialogTest, FoldersComeFirstThenTheFilesTheFilterMatches) {
    std::string f = folder.string();
    // Folders are shown in brackets. "*.wrl" also matches B.WRL, and the upper-case name sorts
    // before a.wrl.
    EXPECT_EQ(ZsOpenFileDialog::listFolder(f, "*.wrl"), (std::vector<std::string>{"[sub]", "B.WRL", "a.wrl"}));
    // A semicolon separates patterns. The files are sorted together by name, so notes.txt comes
    // last although its pattern is first.
    EXPECT_EQ(ZsOpenFileDialog::listFolder(f, "*.txt;*.WRL"),
              (std::vector<std::string>{"[sub]", "B.WRL", "a.wrl", "notes.txt"}));
    // An empty pattern matches no file, but folders are listed whatever the filter.
    EXPECT_EQ(ZsOpenFileDialog::listFolder(f, ""), std::vector<std::string>{"[sub]"});
    EXPECT_TRUE(ZsOpenFileDialog::listFolder((folder / "missing").string(), "*").empty());
}

TEST_F(OpenFileDialogTest, TypingANameOpensItsFullPath) {
    initial = folder.string();
    char buffer[260] = "";
    OPENFILENAMEA r = request(buffer, sizeof buffer);
    ZsTestDriver::onDialog([&](HWND dialog) {
        EXPECT_EQ(text(dialog, kOfnFolderText), folder.string());
        EXPECT_EQ(text(dialog, kOfnTypeText), "VRML Files (*.wrl)");
        EXPECT_EQ(ZsTestDriver::listItems(dialog, kOfnFileList), (std::vector<std::string>{"[sub]", "B.WRL", "a.wrl"}));
        EXPECT_TRUE(ZsTestDriver::typeText(dialog, kOfnNameEdit, "a.wrl"));
        EXPECT_TRUE(ZsTestDriver::clickControl(dialog, IDOK));
    });
    ASSERT_TRUE(GetOpenFileNameA(&r));
    std::string path = (folder / "a.wrl").string();
    EXPECT_EQ(std::string(buffer), path);
    // Both offsets count characters from the start of the path: "a.wrl" is its last 5 and "wrl"
    // its last 3.
    EXPECT_EQ(r.nFileOffset, path.size() - 5);
    EXPECT_EQ(r.nFileExtension, path.size() - 3);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenFileDialogTest, PickingAFolderEntersItAndPickingAFileNamesIt) {
    initial = folder.string();
    char buffer[260] = "";
    OPENFILENAMEA r = request(buffer, sizeof buffer);
    ZsTestDriver::onDialog([&](HWND dialog) {
        EXPECT_TRUE(ZsTestDriver::chooseListItem(dialog, kOfnFileList, 0));  // [sub]
        EXPECT_EQ(text(dialog, kOfnFolderText), (folder / "sub").string());
        EXPECT_EQ(ZsTestDriver::listItems(dialog, kOfnFileList), std::vector<std::string>{"inner.wrl"});
        // A typed folder is entered too.
        EXPECT_TRUE(ZsTestDriver::typeText(dialog, kOfnNameEdit, ".."));
        EXPECT_TRUE(ZsTestDriver::clickControl(dialog, IDOK));
        // OK on a folder changes the folder and keeps the same dialog open instead of returning a
        // path.
        EXPECT_EQ(ZsTestDriver::openDialog(), dialog);
        EXPECT_EQ(text(dialog, kOfnFolderText), folder.string());
        EXPECT_TRUE(ZsTestDriver::chooseListItem(dialog, kOfnFileList, 0));
        // The same index twice means different things: the first choice enters [sub] and refills
        // the list, so the second picks inner.wrl.
        EXPECT_TRUE(ZsTestDriver::chooseListItem(dialog, kOfnFileList, 0));
        EXPECT_EQ(text(dialog, kOfnNameEdit), "inner.wrl");
        EXPECT_TRUE(ZsTestDriver::clickControl(dialog, IDOK));
    });
    ASSERT_TRUE(GetOpenFileNameA(&r));
    EXPECT_EQ(std::string(buffer), (folder / "sub" / "inner.wrl").string());
}

TEST_F(OpenFileDialogTest, PathsThatMustExistOrDoNotFitAreRefusedAndNothingIsCut) {
    initial = folder.string();
    struct Row {
        const char* what;
        std::string typed;
        // The size includes the terminator. For a path of 30 characters, a size of 30 is refused
        // with a stated limit of 29, and 31 just fits.
        DWORD size;
        DWORD flags;
        std::string message;  // "" when the path is taken
    } const rows[] = {
        {"a missing file", "missing.wrl", 260, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
         "Open: missing.wrl\nFile not found.\nCheck the file name and try again."},
        {"a missing folder", "nowhere/a.wrl", 260, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
         "Open: nowhere/a.wrl\nPath does not exist.\nCheck the path and try again."},
        {"a missing file the flags allow", "missing.wrl", 260, 0, ""},
        {"a path one longer than the buffer", "a.wrl", static_cast<DWORD>((folder / "a.wrl").string().size()),
         OFN_FILEMUSTEXIST,
         "Open: " + (folder / "a.wrl").string() + "\nThe path is too long: this program takes paths of at most " +
             std::to_string((folder / "a.wrl").string().size() - 1) + " characters."},
        {"a path that just fits", "a.wrl", static_cast<DWORD>((folder / "a.wrl").string().size() + 1),
         OFN_FILEMUSTEXIST, ""},
    };
    for (const Row& row : rows) {
        boxes.clear();
        boxTypes.clear();
        // Eight marker characters follow the part the dialog is told about, so a write past
        // row.size would show.
        std::vector<char> buffer(row.size + 8, '#');
        buffer[0] = '\0';
        OPENFILENAMEA r = request(buffer.data(), row.size, row.flags);
        bool stayedOpen = false;
        ZsTestDriver::onDialog([&](HWND dialog) {
            ZsTestDriver::typeText(dialog, kOfnNameEdit, row.typed);
            ZsTestDriver::clickControl(dialog, IDOK);
            stayedOpen = ZsTestDriver::openDialog() == dialog;
            // A refused name leaves the dialog open, so it has to be cancelled here, or
            // GetOpenFileNameA would have no reason to return.
            if (stayedOpen) ZsTestDriver::clickControl(dialog, IDCANCEL);
        });
        BOOL picked = GetOpenFileNameA(&r);
        if (row.message.empty()) {
            EXPECT_TRUE(picked) << row.what;
            EXPECT_TRUE(boxes.empty()) << row.what;
            EXPECT_EQ(std::string(buffer.data()), (folder / row.typed).string()) << row.what;
        } else {
            EXPECT_FALSE(picked) << row.what;
            EXPECT_TRUE(stayedOpen) << row.what;
            EXPECT_EQ(boxes, std::vector<std::string>{row.message}) << row.what;
            EXPECT_EQ(boxTypes, std::vector<UINT>{MB_OK | MB_ICONWARNING}) << row.what;
            // A refused path leaves no part of itself in the caller's buffer.
            EXPECT_STREQ(buffer.data(), "") << row.what;
        }
        // Nothing past the caller's buffer is touched.
        EXPECT_EQ(std::string(buffer.begin() + row.size, buffer.end()), std::string(8, '#')) << row.what;
    }
}

TEST_F(OpenFileDialogTest, CancelAndTheUnansweredDialogPickNothing) {
    initial = folder.string();
    // What the buffer holds on entry is offered in the name field, and a cancel must leave it as
    // it was, whatever was typed meanwhile.
    char buffer[260] = "start.wrl";
    OPENFILENAMEA r = request(buffer, sizeof buffer);
    ZsTestDriver::onDialog([&](HWND dialog) {
        EXPECT_EQ(text(dialog, kOfnNameEdit), "start.wrl");
        ZsTestDriver::typeText(dialog, kOfnNameEdit, "a.wrl");
        ZsTestDriver::clickControl(dialog, IDCANCEL);
    });
    EXPECT_FALSE(GetOpenFileNameA(&r));
    EXPECT_STREQ(buffer, "start.wrl");
    // A cancel also returns FALSE; an extended error of 0 is what tells it apart from a request
    // that failed.
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    // Headless without a driver: cancelled at once.
    ZsTestDriver::onDialog(nullptr);
    EXPECT_FALSE(GetOpenFileNameA(&r));
    EXPECT_EQ(ZsTestDriver::openDialog(), nullptr);

    // A request that cannot be served says why.
    OPENFILENAMEA small = r;
    small.lStructSize = 8;
    EXPECT_FALSE(GetOpenFileNameA(&small));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    // Copied from r and not from small, so the structure size is valid again and the missing
    // buffer is the only reason to refuse.
    OPENFILENAMEA noBuffer = r;
    noBuffer.lpstrFile = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&noBuffer));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_INVALIDFILENAME));
    EXPECT_FALSE(GetOpenFileNameA(nullptr));
}

}  // namespace
