// Dialog templates, property sheets, controls and message boxes, driven as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZsDialogControl.h"
#include "ZsDialogPainter.h"
#include "ZsDialogTemplate.h"
#include "ZsTestDriver.h"
#include "ZsWindowFixture.h"
#include "ZsWin32.h"

namespace {

constexpr int kFirst = 501, kSecond = 502;
// A made-up module handle. Templates are added, looked up and removed under the pair of this value
// and their number.
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x5000);

// One message as a dialog procedure saw it. Fields that a message does not use stay 0, so that
// whole entries can be compared with an expected list.
struct Heard {
    // The number the page or dialog was made with: the page index in a sheet, the creation
    // parameter in a plain dialog.
    int page;
    UINT message;
    int id;    // WM_COMMAND: the control; WM_NOTIFY: the code
    int code;  // WM_COMMAND: the notification
};

// Dialog procedures are plain functions that cannot capture a test's locals, so they share this
// one log. SetUp empties it, since it outlives each test.
std::vector<Heard>& heardLog() {
    static std::vector<Heard> log;
    return log;
}
// Page index -> what PSN_APPLY answers.
LONG_PTR& refuseApply(int page) {
    // Returns a reference so that a test can assign the answer, even while the sheet is open. The
    // index must be 0 or 1.
    static LONG_PTR answers[2] = {PSNRET_NOERROR, PSNRET_NOERROR};
    return answers[page];
}

INT_PTR recordingProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // A sheet page receives its PROPSHEETPAGEA here, not the bare number. runSheet has put the
        // page index into that structure's lParam.
        auto* description = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
        // Later messages do not bring the index along, so it is kept with the window and read back
        // for each of them.
        SetWindowLongPtrA(page, GWL_USERDATA, description->lParam);
        heardLog().push_back({static_cast<int>(description->lParam), message, 0, 0});
        return 1;
    }
    int index = static_cast<int>(GetWindowLongPtrA(page, GWL_USERDATA));
    if (message == WM_COMMAND) heardLog().push_back({index, message, LOWORD(wParam), HIWORD(wParam)});
    if (message == WM_NOTIFY) {
        int code = reinterpret_cast<const NMHDR*>(lParam)->code;
        heardLog().push_back({index, message, code, 0});
        // The return value of a dialog procedure only says that the message was handled. The
        // answer to PSN_APPLY has to go through DWLP_MSGRESULT.
        if (code == PSN_APPLY) SetWindowLongPtrA(page, DWLP_MSGRESULT, refuseApply(index));
        return 1;
    }
    return 0;
}

// A dialog's procedure: WM_INITDIALOG carries the number the dialog was made with.
INT_PTR plainProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Here lParam is the number itself, unlike in recordingProc, where it points to a page
        // description.
        SetWindowLongPtrA(dialog, GWL_USERDATA, lParam);
        heardLog().push_back({static_cast<int>(lParam), message, 0, 0});
        return 1;
    }
    if (message == WM_COMMAND)
        heardLog().push_back({static_cast<int>(GetWindowLongPtrA(dialog, GWL_USERDATA)), message, LOWORD(wParam),
                              HIWORD(wParam)});
    return 0;
}

// Gives every test an empty log, willing pages and the two templates, and takes the drivers and
// templates away afterwards.
class DialogTest : public ZsWindowFixture {
protected:
    void SetUp() override {
        ZsWindowFixture::SetUp();
        heardLog().clear();
        // The answers are static, so a refusal left by an earlier test would otherwise still hold.
        refuseApply(0) = refuseApply(1) = PSNRET_NOERROR;
        // The last number of each control is its radio group: A and B share group 1 while C is
        // alone in group 2. The tests address the controls by the ids 10 to 16.
        ZsDialogTemplates::add(kModule, kFirst,
                               {"First",
                                200,
                                150,
                                {
                                    {10, ZsControlKind::CheckBox, "Box", 5, 5, 100, 18, 0},
                                    {11, ZsControlKind::AutoRadio, "A", 5, 25, 100, 18, 1},
                                    {12, ZsControlKind::AutoRadio, "B", 5, 45, 100, 18, 1},
                                    {13, ZsControlKind::AutoRadio, "C", 5, 65, 100, 18, 2},
                                    {14, ZsControlKind::Edit, "", 5, 85, 80, 20, 0},
                                    {15, ZsControlKind::ListBox, "", 100, 5, 90, 60, 0},
                                    {16, ZsControlKind::PushButton, "Go", 100, 85, 60, 24, 0},
                                }});
        ZsDialogTemplates::add(kModule, kSecond, {"Second", 180, 170, {{20, ZsControlKind::CheckBox, "Other", 5, 5, 100, 18, 0}}});
    }
    // Drivers go first because some of them hold references to locals of the finished test. The
    // base fixture is torn down last, in reverse of SetUp.
    void TearDown() override {
        ZsTestDriver::onPropertySheet(nullptr);
        ZsTestDriver::onMessageBox(nullptr);
        ZsDialogTemplates::remove(kModule, kFirst);
        ZsDialogTemplates::remove(kModule, kSecond);
        ZsWindowFixture::TearDown();
    }

    // Runs a sheet and returns what PropertySheetA answers: 1 when confirmed, 0 when cancelled, -1
    // when it cannot be built, or the value given to EndDialog. The driver set beforehand acts
    // while this call is still running, so the local page array outlives the sheet.
    INT_PTR runSheet(UINT start = 0, UINT pages = 2, int secondTemplate = kSecond,
                     DWORD flags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW) {
        PROPSHEETPAGEA page[2]{};
        int ids[2] = {kFirst, secondTemplate};
        // Both descriptions are always filled in; nPages alone decides how many count, which lets
        // a test ask for a sheet with no pages.
        for (int i = 0; i < 2; ++i) {
            page[i].dwSize = sizeof(PROPSHEETPAGEA);
            page[i].hInstance = kModule;
            page[i].pszTemplate = MAKEINTRESOURCEA(ids[i]);
            page[i].pfnDlgProc = &recordingProc;
            page[i].lParam = i;
        }
        PROPSHEETHEADERA header{};
        header.dwSize = sizeof header;
        header.dwFlags = flags;
        header.pszCaption = "Sheet";
        header.nPages = pages;
        header.nStartPage = start;
        header.ppsp = page;
        return PropertySheetA(&header);
    }

    // Leaves out WM_COMMAND, so what remains is the order in which pages were built, activated and
    // asked to apply.
    static std::vector<Heard> notifications() {
        std::vector<Heard> out;
        for (const Heard& h : heardLog())
            if (h.message != WM_COMMAND) out.push_back(h);
        return out;
    }
};

// EXPECT_EQ on two logs compares them entry by entry through this operator.
bool operator==(const Heard& a, const Heard& b) {
    return a.page == b.page && a.message == b.message && a.id == b.id && a.code == b.code;
}

TEST_F(DialogTest, WithoutADriverHeadlessSheetsAndBoxesAnswerCancelAtOnce) {
    EXPECT_EQ(runSheet(), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDCANCEL);
    EXPECT_EQ(ZsTestDriver::openSheet(), nullptr);
}

TEST_F(DialogTest, SheetsThatCannotBeBuiltFail) {
    EXPECT_EQ(PropertySheetA(nullptr), -1);
    EXPECT_EQ(runSheet(0, 0), -1);
    // The unknown template belongs to the second page, which would not be shown at the start. The
    // sheet fails all the same, so a bad page is found before any page is needed.
    EXPECT_EQ(runSheet(0, 2, 999), -1);  // no such template
    EXPECT_EQ(ZsTestDriver::openSheet(), nullptr);
}

TEST_F(DialogTest, PagesAreBuiltWhenFirstShownAndOnlyBuiltPagesApply) {
    ZsTestDriver::onPropertySheet([](HWND s) {
        // The sheet starts on page 1, so page 0 has no window until it is selected.
        EXPECT_EQ(ZsTestDriver::sheetPageWindow(s, 0), nullptr);
        EXPECT_EQ(ZsTestDriver::sheetPage(s), 1);
        EXPECT_TRUE(ZsTestDriver::selectSheetPage(s, 0));
        // Leaving a page hides its window but keeps it, which is why going back to page 1 builds
        // nothing new.
        EXPECT_FALSE(IsWindowVisible(ZsTestDriver::sheetPageWindow(s, 1)));
        EXPECT_TRUE(ZsTestDriver::selectSheetPage(s, 1));  // built once: no second WM_INITDIALOG
        EXPECT_FALSE(ZsTestDriver::selectSheetPage(s, 2));
        EXPECT_TRUE(ZsTestDriver::confirmSheet(s));
    });
    EXPECT_EQ(runSheet(1), 1);
    // Page 1 is built first, yet PSN_APPLY goes to page 0 before page 1: the apply round follows
    // the page order, not the order of building. Page 1 has PSN_SETACTIVE twice but WM_INITDIALOG
    // once.
    std::vector<Heard> expected = {{1, WM_INITDIALOG, 0, 0}, {1, WM_NOTIFY, PSN_SETACTIVE, 0},
                                   {0, WM_INITDIALOG, 0, 0}, {0, WM_NOTIFY, PSN_SETACTIVE, 0},
                                   {1, WM_NOTIFY, PSN_SETACTIVE, 0}, {0, WM_NOTIFY, PSN_APPLY, 0},
                                   {1, WM_NOTIFY, PSN_APPLY, 0}};
    EXPECT_EQ(notifications(), expected);

    heardLog().clear();
    // This time page 1 is never selected, so it gets neither WM_INITDIALOG nor PSN_APPLY.
    ZsTestDriver::onPropertySheet([](HWND s) { EXPECT_TRUE(ZsTestDriver::confirmSheet(s)); });
    EXPECT_EQ(runSheet(0), 1);
    std::vector<Heard> firstOnly = {{0, WM_INITDIALOG, 0, 0}, {0, WM_NOTIFY, PSN_SETACTIVE, 0},
                                    {0, WM_NOTIFY, PSN_APPLY, 0}};
    EXPECT_EQ(notifications(), firstOnly);
}

TEST_F(DialogTest, AnInvalidApplyKeepsTheSheetOpen) {
    refuseApply(0) = PSNRET_INVALID;
    ZsTestDriver::onPropertySheet([](HWND s) {
        // The second page must be built before confirming; otherwise it would not be asked in any
        // case and the count below would prove nothing about the refusal.
        ZsTestDriver::selectSheetPage(s, 1);
        EXPECT_FALSE(ZsTestDriver::confirmSheet(s));
        EXPECT_EQ(ZsTestDriver::openSheet(), s);
        // The procedure reads the answer anew at each PSN_APPLY, so the same open sheet can now be
        // confirmed.
        refuseApply(0) = PSNRET_NOERROR;
        EXPECT_TRUE(ZsTestDriver::confirmSheet(s));
    });
    EXPECT_EQ(runSheet(), 1);
    // The refusal stopped the round before the second page was asked.
    int applies = 0;
    for (const Heard& h : heardLog())
        if (h.message == WM_NOTIFY && h.id == PSN_APPLY) ++applies;
    // Page 0 refuses in the first round, then pages 0 and 1 both accept in the second: 1 + 2 = 3.
    // Asking page 1 after the refusal would make it 4.
    EXPECT_EQ(applies, 3);
}

TEST_F(DialogTest, ApplyIsEnabledByAChangeAndAppliesWithoutClosing) {
    int applies = 0;
    // Counts how often pages were asked, whatever they answered, so a refused apply counts too.
    auto countApplies = [&] {
        int n = 0;
        for (const Heard& h : heardLog())
            if (h.message == WM_NOTIFY && h.id == PSN_APPLY) ++n;
        return n;
    };
    ZsTestDriver::onPropertySheet([&](HWND s) {
        HWND page = ZsTestDriver::sheetPageWindow(s);
        EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(s));
        EXPECT_FALSE(ZsTestDriver::applySheet(s));
        // PSM_CHANGED names the changed page by its window in wParam. Until it arrives Apply is
        // disabled and applySheet returns false.
        SendMessageA(s, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        EXPECT_TRUE(ZsTestDriver::sheetApplyEnabled(s));
        // The user's click on the third button of the row.
        RECT client;
        GetClientRect(s, &client);
        // The button index starts at 0, so 2 of 3 is the third button. The click lands 4 pixels
        // inside its corner.
        RECT apply = ZsDialogPainter::buttonRect(client, 2, 3);
        SendMessageA(s, WM_LBUTTONUP, 0, MAKELPARAM(apply.left + 4, apply.top + 4));
        EXPECT_EQ(countApplies(), 1);  // the one built page
        EXPECT_EQ(ZsTestDriver::openSheet(), s);
        EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(s));
        // A page that refuses keeps Apply enabled.
        refuseApply(0) = PSNRET_INVALID;
        // The successful apply disabled the button, so a new change is needed before the refusal
        // can be tried.
        SendMessageA(s, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        EXPECT_FALSE(ZsTestDriver::applySheet(s));
        EXPECT_TRUE(ZsTestDriver::sheetApplyEnabled(s));
        applies = countApplies();
        ZsTestDriver::cancelSheet(s);
    });
    // Leaving out PSH_NOAPPLYNOW gives the sheet its Apply button. The result is 0 because the
    // sheet was cancelled in the end, although one apply had gone through.
    EXPECT_EQ(runSheet(0, 2, kSecond, PSH_PROPSHEETPAGE), 0);
    // One accepted apply and one refused apply, each asking the single built page.
    EXPECT_EQ(applies, 2);

    // A sheet without Apply ignores the change.
    ZsTestDriver::onPropertySheet([](HWND s) {
        SendMessageA(s, PSM_CHANGED, reinterpret_cast<WPARAM>(ZsTestDriver::sheetPageWindow(s)), 0);
        EXPECT_FALSE(ZsTestDriver::sheetApplyEnabled(s));
        EXPECT_FALSE(ZsTestDriver::applySheet(s));
        ZsTestDriver::cancelSheet(s);
    });
    // The default flags include PSH_NOAPPLYNOW, so this sheet has no Apply to enable.
    EXPECT_EQ(runSheet(), 0);
}

TEST_F(DialogTest, ChildAndModalDialogsFromTemplates) {
    HWND parent = topLevel(0, 0, 300, 200);
    ASSERT_NE(parent, nullptr);
    HWND child = CreateDialogParamA(kModule, MAKEINTRESOURCEA(kFirst), parent, &plainProc, 7);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), child);
    // Sibling order follows the template: the control after 10 is 11.
    EXPECT_EQ(GetWindow(GetDlgItem(child, 10), GW_HWNDNEXT), GetDlgItem(child, 11));
    EXPECT_NE(GetDlgItem(child, 14), nullptr);
    EXPECT_EQ(CreateDialogParamA(kModule, MAKEINTRESOURCEA(999), parent, &plainProc, 0), nullptr);
    DestroyWindow(child);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);

    // Without a driver a headless modal dialog is cancelled at once; a driver ends it.
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(kSecond), nullptr, &plainProc, 1), IDCANCEL);
    // The driver is called while DialogBoxParamA is still waiting, with the dialog already visible
    // and active.
    ZsTestDriver::onDialog([](HWND dialog) {
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(ZsTestDriver::openDialog(), dialog);
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_TRUE(ZsTestDriver::clickControl(dialog, 20));
        // The value given here becomes the return value of DialogBoxParamA below.
        EXPECT_TRUE(EndDialog(dialog, 42));
    });
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(kSecond), nullptr, &plainProc, 2), 42);
    // TearDown resets only the sheet and message box drivers, so the dialog driver is dropped
    // here.
    ZsTestDriver::onDialog(nullptr);
    EXPECT_EQ(ZsTestDriver::openDialog(), nullptr);
    // A missing template gives -1 from the modal call, where CreateDialogParamA gives a null
    // window.
    EXPECT_EQ(DialogBoxParamA(kModule, MAKEINTRESOURCEA(999), nullptr, &plainProc, 1), -1);
    // The dialog that was cancelled at once, number 1, still got its WM_INITDIALOG. The calls with
    // template 999 left no entry, and the click on control 20 reached only dialog 2.
    std::vector<Heard> expected = {{7, WM_INITDIALOG, 0, 0}, {1, WM_INITDIALOG, 0, 0}, {2, WM_INITDIALOG, 0, 0},
                                   {2, WM_COMMAND, 20, BN_CLICKED}};
    EXPECT_EQ(heardLog(), expected);
}

TEST_F(DialogTest, EndDialogEndsTheSheetWithItsResult) {
    ZsTestDriver::onPropertySheet([](HWND s) {
        // The call names the page, not the sheet, yet it ends the whole sheet. From then on the
        // sheet refuses to change pages, even though the driver has not returned.
        EXPECT_TRUE(EndDialog(ZsTestDriver::sheetPageWindow(s), 7));
        EXPECT_FALSE(ZsTestDriver::selectSheetPage(s, 1));
    });
    EXPECT_EQ(runSheet(), 7);
    EXPECT_FALSE(EndDialog(nullptr, 1));
}

TEST_F(DialogTest, ControlsActAsAUserSeesThem) {
    ZsTestDriver::onPropertySheet([](HWND s) {
        HWND page = ZsTestDriver::sheetPageWindow(s);
        // Drops the entries from building the page, leaving what the actions below cause.
        heardLog().clear();
        // Radios exclude each other within their group only.
        EXPECT_TRUE(ZsTestDriver::clickControl(page, 13));
        EXPECT_TRUE(ZsTestDriver::clickControl(page, 11));
        EXPECT_TRUE(ZsTestDriver::clickControl(page, 12));
        EXPECT_EQ(IsDlgButtonChecked(page, 11), BST_UNCHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 12), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 13), BST_CHECKED);
        // CheckRadioButton goes by the range of ids and ignores the groups, so it clears 13
        // although that radio is in another group than 11.
        CheckRadioButton(page, 11, 13, 11);
        EXPECT_EQ(IsDlgButtonChecked(page, 11), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 13), BST_UNCHECKED);
        // Check boxes toggle; disabled or hidden controls take no clicks.
        EXPECT_TRUE(ZsTestDriver::clickControl(page, 10));
        EXPECT_EQ(IsDlgButtonChecked(page, 10), BST_CHECKED);
        EnableWindow(GetDlgItem(page, 10), FALSE);
        EXPECT_FALSE(ZsTestDriver::clickControl(page, 10));
        EnableWindow(GetDlgItem(page, 10), TRUE);
        ShowWindow(GetDlgItem(page, 16), SW_HIDE);
        EXPECT_FALSE(ZsTestDriver::clickControl(page, 16));
        EXPECT_FALSE(ZsTestDriver::clickControl(page, 99));
        // Typing is refused for a control that is not an edit; control 10 is a check box.
        EXPECT_FALSE(ZsTestDriver::typeText(page, 10, "not an edit box"));
        // Edit text and numbers.
        EXPECT_TRUE(ZsTestDriver::typeText(page, 14, "42"));
        char text[8];
        // The size of 2 includes the closing null, so one character of "42" fits and the returned
        // length is 1.
        EXPECT_EQ(GetDlgItemTextA(page, 14, text, 2), 1u);
        EXPECT_STREQ(text, "4");
        // List items, data and selection.
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two")), 1);
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_SETITEMDATA, 1, 77), 0);
        // Two rows have the indexes 0 and 1, so index 2 is refused with LB_ERR.
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_SETITEMDATA, 2, 77), LB_ERR);
        // Adding rows selects none of them.
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_GETCURSEL, 0, 0), LB_ERR);
        EXPECT_TRUE(ZsTestDriver::chooseListItem(page, 15, 1));
        // A choice past the end fails and leaves row 1 selected.
        EXPECT_FALSE(ZsTestDriver::chooseListItem(page, 15, 5));
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageA(page, 15, LB_GETITEMDATA, 1, 0), 77);
        ZsTestDriver::cancelSheet(s);
    });
    EXPECT_EQ(runSheet(), 0);
    std::vector<Heard> commands;
    for (const Heard& h : heardLog())
        if (h.message == WM_COMMAND) commands.push_back(h);
    // Each successful user action gives one entry, and typing "42" gives a single EN_CHANGE.
    // Refused clicks, CheckRadioButton and the LB_ messages give none, as a program's own changes
    // must not look like the user's.
    std::vector<Heard> expected = {{0, WM_COMMAND, 13, BN_CLICKED}, {0, WM_COMMAND, 11, BN_CLICKED},
                                   {0, WM_COMMAND, 12, BN_CLICKED}, {0, WM_COMMAND, 10, BN_CLICKED},
                                   {0, WM_COMMAND, 14, EN_CHANGE},  {0, WM_COMMAND, 15, LBN_SELCHANGE}};
    EXPECT_EQ(commands, expected);
}

// What the mouse and the keyboard do on a real display: a click picks a list row, a click
// on an edit takes the focus and characters edit its text.
TEST_F(DialogTest, ClicksPickListRowsAndCharactersEditText) {
    ZsTestDriver::onPropertySheet([](HWND s) {
        HWND page = ZsTestDriver::sheetPageWindow(s);
        HWND list = GetDlgItem(page, 15), edit = GetDlgItem(page, 14);
        for (const char* item : {"one", "two"})
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        heardLog().clear();
        // One full row and 3 pixels below the top of the list falls in the second row, index 1.
        SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(10, ZsDialogPainter::kListTop + ZsDialogPainter::kListRow + 3));
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
        SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(10, ZsDialogPainter::kListTop + 5 * ZsDialogPainter::kListRow));
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1) << "below the last row nothing is picked";
        // Emptying the list also clears the selection; otherwise LB_GETCURSEL would name a row
        // that is gone.
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);

        SendMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        EXPECT_EQ(GetFocus(), edit);
        SetDlgItemTextA(page, 14, "\xc3\xa9");  // one character of two bytes
        // The text goes from the two-byte character to that plus "a", back to the character alone,
        // then to empty: the second backspace must take both bytes. The third finds nothing to
        // remove, "x" is added, and code 27 is not inserted.
        for (WPARAM c : {WPARAM('a'), WPARAM('\b'), WPARAM('\b'), WPARAM('\b'), WPARAM('x'), WPARAM(27)})
            SendMessageA(edit, WM_CHAR, c, 0);
        char text[8];
        GetDlgItemTextA(page, 14, text, sizeof text);
        EXPECT_STREQ(text, "x");
        ZsTestDriver::cancelSheet(s);
    });
    runSheet();
    std::vector<Heard> commands;
    for (const Heard& h : heardLog())
        if (h.message == WM_COMMAND) commands.push_back(h);
    // The click below the last row adds no second LBN_SELCHANGE. The four EN_CHANGE entries match
    // the four characters that alter the text: "a", two backspaces and "x".
    std::vector<Heard> expected = {{0, WM_COMMAND, 15, LBN_SELCHANGE}, {0, WM_COMMAND, 14, EN_CHANGE},
                                   {0, WM_COMMAND, 14, EN_CHANGE},     {0, WM_COMMAND, 14, EN_CHANGE},
                                   {0, WM_COMMAND, 14, EN_CHANGE}};
    EXPECT_EQ(commands, expected);
}

TEST_F(DialogTest, DialogNumbersAreWholeNumbersInRange) {
    struct Row {
        const char* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    };
    // The rows sit on the edges of the ranges: 4294967295 is the largest unsigned value and one
    // more fails, while 2147483648 is one past the largest signed value. Blanks around a number
    // are accepted; a fraction, an empty text or a minus sign in unsigned mode is not. A failure
    // gives 0.
    const Row rows[] = {{"12", FALSE, TRUE, 12},        {" 7 ", FALSE, TRUE, 7},
                        {"-3", FALSE, FALSE, 0},        {"-3", TRUE, TRUE, static_cast<UINT>(-3)},
                        {"x", TRUE, FALSE, 0},          {"", FALSE, FALSE, 0},
                        {"4294967295", FALSE, TRUE, 4294967295u}, {"4294967296", FALSE, FALSE, 0},
                        {"2147483648", TRUE, FALSE, 0}, {"1.5", FALSE, FALSE, 0}};
    ZsTestDriver::onPropertySheet([&](HWND s) {
        HWND page = ZsTestDriver::sheetPageWindow(s);
        for (const Row& row : rows) {
            SetDlgItemTextA(page, 14, row.text);
            // Starts as neither TRUE nor FALSE, so the check below also proves that GetDlgItemInt
            // wrote the flag.
            BOOL translated = 2;
            EXPECT_EQ(GetDlgItemInt(page, 14, &translated, row.isSigned), row.value) << row.text;
            EXPECT_EQ(translated, row.translated) << row.text;
        }
        ZsTestDriver::cancelSheet(s);
    });
    runSheet();
}

TEST_F(DialogTest, MessageBoxesGoToTheDriver) {
    std::vector<std::string> seen;
    ZsTestDriver::onMessageBox([&](const std::string& text, const std::string& caption) {
        // Joining caption and text in a fixed order would show it if the two were swapped on the
        // way to the driver.
        seen.push_back(caption + ": " + text);
        return IDOK;
    });
    // The driver's answer becomes the result: IDOK here, where a box without a driver answers
    // IDCANCEL.
    EXPECT_EQ(MessageBoxA(nullptr, "Hello", "Title", MB_OK), IDOK);
    EXPECT_EQ(seen, std::vector<std::string>{"Title: Hello"});
}

}  // namespace
