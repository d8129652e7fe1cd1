/*
 * Runs the modal preferences sheet. show() builds the pages and blocks while dialogProc fills each
 * page as it is created and stores its controls when it is applied; the preferences are written
 * once the sheet reports saved changes. Edits stay in the controls, or in mChosenRenderer for the
 * renderer list, until then. Most values go through mPrefs, but the World page and the full-screen
 * state go through the client, which may be null.
 */
#include "ZpWin32PrefSheet.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "VbString.h"
#include "ZpLog.h"
#include "ZpPrefDialogs.h"
#include "ZpPrefSheetClient.h"
#include "ZpPrefValueText.h"
#include "ZpResource.h"
#include "ZpWin32PrefPanel.h"
#include "ZsWin32.h"

namespace {

using K = ZpPlayerPrefs::Key;

constexpr const char* kLibrary = "hv10_main.dll";
constexpr const char* kNoRender = "NoRender";
constexpr UINT kShowPage = WM_USER + 2;

// A template's position here is the page's index throughout: in mPages, in mLastPage and in the
// switches of initPage, applyPage and command. The order must therefore match the page constants.
constexpr std::array<int, ZpWin32PrefSheet::PageCount> kTemplates = {
    ZpPrefDialogs::kWorld,    ZpPrefDialogs::kPerformance, ZpPrefDialogs::kMouse,   ZpPrefDialogs::kKeyboard,
    ZpPrefDialogs::kAudio,    ZpPrefDialogs::kGraphics,    ZpPrefDialogs::kAdvanced};

// A radio button and the value it stands for.
struct Choice {
  int id;
  int32_t value;
};

// Checks the radio of value among choices, or fallbackId when none has it.
void checkChoice(HWND page, std::initializer_list<Choice> choices, int32_t value, int fallbackId)
{
  // Each button is written, so a stale check is cleared as well. For example, a held texture
  // quality of 7 matches no choice and checks the fallback 1002, which stands for 0.
  int id = fallbackId;
  for (const Choice& c : choices)
    if (c.value == value) id = c.id;
  for (const Choice& c : choices) CheckDlgButton(page, c.id, c.id == id ? BST_CHECKED : BST_UNCHECKED);
}

// The value of the checked radio, or otherwise when none is checked.
int32_t checkedChoice(HWND page, std::initializer_list<Choice> choices, int32_t otherwise)
{
  for (const Choice& c : choices)
    if (IsDlgButtonChecked(page, c.id) == BST_CHECKED) return c.value;
  return otherwise;
}

void check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void enable(HWND page, int id, bool on) { EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE); }

std::string itemText(HWND page, int id)
{
  // Holds 255 characters and the terminator; longer text is cut.
  char buffer[256];
  GetDlgItemTextA(page, id, buffer, sizeof buffer);
  return buffer;
}

// Control ids are unique only within a page: 1002 is a texture quality on Performance and a shift
// choice on Keyboard. Each table must be used with its own page.
const std::initializer_list<Choice> kSpeed = {{1018, -1}, {1019, -2}, {1020, -3}, {1021, -4}, {1022, -5}, {1023, 0}};
const std::initializer_list<Choice> kTextureQuality = {{1002, 0}, {1040, 1}, {1041, 2}};
const std::initializer_list<Choice> kDragFeedback = {{1032, 0}, {1033, 1}, {1034, 2}};
const std::initializer_list<Choice> kRightButton = {{1010, 1}, {1011, 2}, {1009, 0}};
const std::initializer_list<Choice> kMiddleButton = {{1013, 1}, {1014, 2}, {1012, 0}};
const std::initializer_list<Choice> kHandedness = {{1030, 0}, {1031, 1}};
const std::initializer_list<Choice> kShift = {{1000, 0}, {1001, 1}, {1002, 2}};
const std::initializer_list<Choice> kSpeakers = {{1039, 1}, {1040, 0}, {1041, 2}};
const std::initializer_list<Choice> kSounds = {{1035, -1}, {1036, 0}};
const std::initializer_list<Choice> kMute = {{1037, 0}, {1038, 2}};
const std::initializer_list<Choice> kExamine = {{1000, 0}, {1001, 1}};

struct Resolution {
  int id;
  int32_t width, height;
};
constexpr Resolution kResolutions[] = {
    {1000, 640, 480}, {1072, 800, 600}, {1001, 1024, 768}, {1073, 1152, 864}, {1071, 1280, 1024}};

// The Performance page's check boxes.
struct Flag {
  int id;
  K key;
};
constexpr Flag kPerformanceFlags[] = {{1025, K::Animate},         {1004, K::Transparency}, {1015, K::Textures},
                                      {1003, K::HighQualityText}, {1067, K::Wireframe},    {1016, K::TwoPassTextures}};

}  // namespace

std::unique_ptr<ZpPrefSheet> createZpPrefSheet(ZpWin32PrefPanel& prefs)
{
  return std::make_unique<ZpWin32PrefSheet>(prefs);
}

// show() calls the source at each opening, so the list reflects the renderers of that moment.
ZpWin32PrefSheet::ZpWin32PrefSheet(ZpWin32PrefPanel& prefs) : mPrefs(prefs), mRendererSource(&ZpPrefRenderers::fromApplication) {}

// The pages keep a raw pointer to this object, so an open sheet has to be ended before the object
// goes.
ZpWin32PrefSheet::~ZpWin32PrefSheet() { close(); }

// The caller owns the text and gives it back with ZpResource::freeString.
char* ZpWin32PrefSheet::findCaption() { return ZpResource::findString(kCaptionId, "Halvorn Player 1.0 Preferences"); }

// PropertySheetA answers -1 on failure, 0 when no changes were saved and a positive value when
// they were.
INT_PTR ZpWin32PrefSheet::runPropertySheet(const PROPSHEETHEADERA& header) { return PropertySheetA(&header); }

int ZpWin32PrefSheet::show(ZpPrefSheetClient* client, int32_t startPage)
{
  // The sheet is modal but dispatches messages while it is open, so a second request can arrive
  // from inside the first. mSheetWindow is set by the first page created and marks the sheet as
  // open.
  if (mSheetWindow) {
    ZpLog::postTrace("ZpWin32PrefPanel: the preferences sheet is already open\n");
    return 0;
  }
  // Set before the sheet runs because the pages read it while they are being filled.
  mClient = client;
  HINSTANCE module = GetModuleHandleA(kLibrary);
  ZpPrefDialogs::registerAll(module);

  std::array<PROPSHEETPAGEA, PageCount> pages{};
  for (int i = 0; i < PageCount; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEA);
    pages[i].dwFlags = PSP_DEFAULT;
    pages[i].hInstance = module;
    pages[i].pszTemplate = MAKEINTRESOURCEA(kTemplates[i]);
    pages[i].pfnDlgProc = &ZpWin32PrefSheet::dialogProc;
    // This is how the static dialogProc finds its object: the page description comes back with
    // WM_INITDIALOG.
    pages[i].lParam = reinterpret_cast<LPARAM>(this);
  }
  char* caption = findCaption();
  if (!caption) {
    ZpLog::postWarn(kNoCaptionWarning, "ZpWin32PrefPanel: memory allocation failed");
    return 0;
  }
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof(PROPSHEETHEADERA);
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = GetActiveWindow();
  header.pszCaption = caption;
  header.nPages = PageCount;
  // -1 asks for the page that was last active in this object. Other values are brought into range:
  // with seven pages, 9 opens page 6.
  int32_t start = startPage == -1 ? mLastPage : startPage;
  header.nStartPage = static_cast<UINT>(std::clamp<int32_t>(start, 0, PageCount - 1));
  header.ppsp = pages.data();
  // Fetched before the sheet runs and left alone while it is open, because the list box items hold
  // indexes into these names.
  mRenderers = mRendererSource ? mRendererSource() : ZpPrefRenderers();

  // Returns only when the sheet has closed, so filling and applying the pages happen inside this
  // call. The page array and the caption must stay alive until then.
  INT_PTR result = runPropertySheet(header);
  // The windows are gone by now. A handle left here would make the next show() refuse to open, and
  // old page handles would be read by checkTypedValues().
  mSheetWindow = nullptr;
  mPages.fill(nullptr);
  ZpResource::freeString(caption);
  if (result == -1) {
    // A sheet that could not be shown changed nothing: storing would write what was held
    // before, including a renderer the view only fell back to.
    ZpLog::postError(0xc00005dfu, "ZpWin32PrefPanel: the preferences sheet could not be shown");
    return 0;
  }
  // 0 means that no changes were saved, so the preferences are not written.
  if (result != 0) mPrefs.write();
  return static_cast<int>(result);
}

void ZpWin32PrefSheet::close()
{
  // With no sheet open there is nothing to do, which lets the destructor call this at any time.
  if (!mSheetWindow) return;
  EndDialog(mSheetWindow, 0);
  mSheetWindow = nullptr;
}

// A page gets its slot in WM_INITDIALOG, so one that has not been created yet is not found and
// gives -1.
int ZpWin32PrefSheet::pageOf(HWND page) const
{
  for (int i = 0; i < PageCount; ++i)
    if (mPages[i] == page) return i;
  return -1;
}

INT_PTR ZpWin32PrefSheet::dialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_INITDIALOG) {
    auto* description = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    auto* sheet = description ? reinterpret_cast<ZpWin32PrefSheet*>(description->lParam) : nullptr;
    if (!sheet) return 1;
    // Stored before the page is filled, because filling makes controls send WM_COMMAND to it.
    // Messages that come before this find no sheet and are left to the default handling.
    SetWindowLongPtrA(page, GWL_USERDATA, reinterpret_cast<LONG_PTR>(sheet));
    sheet->mSheetWindow = GetParent(page);
    // The sheet has no context help.
    SetWindowLongPtrA(sheet->mSheetWindow, GWL_STYLE, GetWindowLongPtrA(sheet->mSheetWindow, GWL_STYLE) & ~DS_CONTEXTHELP);
    SetWindowLongPtrA(sheet->mSheetWindow, GWL_EXSTYLE,
                      GetWindowLongPtrA(sheet->mSheetWindow, GWL_EXSTYLE) & ~WS_EX_CONTEXTHELP);
    // MAKEINTRESOURCEA puts the number into the pointer itself, so casting it back gives the
    // template's id, and its place in kTemplates gives the page.
    int templateId = static_cast<int>(reinterpret_cast<uintptr_t>(description->pszTemplate));
    auto it = std::find(kTemplates.begin(), kTemplates.end(), templateId);
    if (it == kTemplates.end()) return 1;
    int index = static_cast<int>(it - kTemplates.begin());
    sheet->mPages[index] = page;
    sheet->initPage(index, page);
    return 1;
  }
  auto* sheet = reinterpret_cast<ZpWin32PrefSheet*>(GetWindowLongPtrA(page, GWL_USERDATA));
  if (!sheet) return 0;
  switch (message) {
  case WM_DESTROY: return 1;
  case WM_NOTIFY: {
    auto* header = reinterpret_cast<const NMHDR*>(lParam);
    int index = sheet->pageOf(page);
    if (!header || index < 0) return 0;
    // Remembered so that a later show(-1) opens at this page.
    if (header->code == PSN_SETACTIVE) sheet->mLastPage = index;
    if (header->code == PSN_APPLY) SetWindowLongPtrA(page, DWLP_MSGRESULT, sheet->applyPage(index, page));
    return 0;
  }
  case WM_COMMAND: {
    // Every control notification marks the page as changed, even those that command() ignores.
    SendMessageA(sheet->mSheetWindow, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    int index = sheet->pageOf(page);
    if (index >= 0) sheet->command(index, page, LOWORD(wParam), HIWORD(wParam));
    return 0;
  }
  case kShowPage: ShowWindow(page, static_cast<int>(lParam)); return 1;
  default: return 0;
  }
}

void ZpWin32PrefSheet::initPage(int index, HWND page)
{
  switch (index) {
  case World: setWorld(page); break;
  case Performance:
    for (const Flag& f : kPerformanceFlags) check(page, f.id, mPrefs.getBool(f.key));
    checkChoice(page, kTextureQuality, mPrefs.get(K::TextureQuality), 1002);
    break;
  case Mouse:
    checkChoice(page, kDragFeedback, mPrefs.get(K::DragFeedback), 1034);
    checkChoice(page, kRightButton, mPrefs.get(K::RButton), 1010);
    checkChoice(page, kMiddleButton, mPrefs.get(K::MButton), 1014);
    break;
  case Keyboard:
    checkChoice(page, kHandedness, mPrefs.get(K::Mouse), 1030);
    checkChoice(page, kShift, mPrefs.get(K::MouseShift), 1002);
    break;
  case Audio: {
    bool spatialize = mPrefs.getBool(K::Spatialize);
    check(page, 1003, spatialize);
    checkChoice(page, kSpeakers, mPrefs.get(K::SpeakerConfiguration), 1039);
    for (const Choice& c : kSpeakers) enable(page, c.id, spatialize);
    // 0 stands for the custom count, and anything else shows as -1. A held 16 thus checks 1035,
    // and applying the page stores -1 in its place.
    bool custom = mPrefs.get(K::MidiSounds) == 0;
    checkChoice(page, kSounds, custom ? 0 : -1, 1035);
    SetDlgItemTextA(page, 1008, ZpPrefValueText::formatCount(mPrefs.get(K::CustomMidiSounds)).c_str());
    enable(page, 1008, custom);
    int32_t mute = mPrefs.get(K::Mute);
    // 1 and 2 both show as muted, and applying the page stores 2 for either.
    checkChoice(page, kMute, mute == 1 || mute == 2 ? 2 : 0, 1037);
    break;
  }
  case Graphics: setGraphics(page); break;
  case Advanced: {
    checkChoice(page, kExamine, mPrefs.get(K::Examine) == 1 ? 1 : 0, 1000);
    // A bit mask with one bit for each box: 3 checks both.
    int32_t console = mPrefs.get(K::ShowConsoleType);
    check(page, 1005, (console & 1) != 0);
    check(page, 1006, (console & 2) != 0);
    break;
  }
  default: break;
  }
}

void ZpWin32PrefSheet::setWorld(HWND page)
{
  ZpPrefSheetClient* c = mClient;
  // Without a client the boxes are clear but enabled, the speed shows choice -3 and the factor 0.
  check(page, 1016, c && c->getCollision());
  enable(page, 1016, !c || c->getCollisionAllowed());
  check(page, 1017, c && c->getHeadlight());
  enable(page, 1017, !c || c->getHeadlightAllowed());
  int32_t choice = c ? c->getSpeedChoice() : -3;
  checkChoice(page, kSpeed, choice, 1020);
  SetDlgItemTextA(page, 1024, ZpPrefValueText::formatFactor(c ? c->getCustomSpeedFactor() : 0.0f).c_str());
  bool speedAllowed = !c || c->getSpeedSettingsAllowed();
  for (const Choice& r : kSpeed) enable(page, r.id, speedAllowed);
  enable(page, 1044, speedAllowed);
  // Has to follow checkChoice above, because it reads whether the custom speed radio 1023 is now
  // checked.
  enable(page, 1024, speedAllowed && checked(page, 1023));
}

void ZpWin32PrefSheet::setGraphics(HWND page)
{
  std::string renderer = mPrefs.getRenderer().getString();
  bool noRender = VbString(renderer).caseInsensitiveIsEqual(kNoRender);
  // Both are indexes into mRenderers.names, not list positions. As long as they are equal, the
  // user has chosen nothing new.
  mChosenRenderer = mInitialRenderer = -1;
  int firstListed = -1;
  for (size_t i = 0; i < mRenderers.names.size(); ++i) {
    const std::string& name = mRenderers.names[i];
    // NoRender is offered only while it is the renderer in force.
    if (VbString(name).caseInsensitiveIsEqual(kNoRender) && !noRender) continue;
    const std::string& uiName = i < mRenderers.uiNames.size() ? mRenderers.uiNames[i] : name;
    auto item = SendDlgItemMessageA(page, 1063, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(uiName.c_str()));
    if (item == LB_ERR) continue;
    // List positions and name indexes can differ. With NoRender, OpenGL, D3D and the first left
    // out, OpenGL is the first item but carries index 1.
    SendDlgItemMessageA(page, 1063, LB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
    if (firstListed < 0) firstListed = static_cast<int>(item);
    if (mChosenRenderer < 0 && VbString(name).caseInsensitiveIsEqual(renderer.c_str())) {
      SendDlgItemMessageA(page, 1063, LB_SETCURSEL, static_cast<WPARAM>(item), 0);
      mChosenRenderer = mInitialRenderer = static_cast<int32_t>(i);
    }
  }
  // The held renderer is not in the list, so the first one added is selected for show. Setting
  // both indexes to it means that applying the page untouched doesn't overwrite the held name.
  if (mChosenRenderer < 0 && firstListed >= 0) {
    SendDlgItemMessageA(page, 1063, LB_SETCURSEL, static_cast<WPARAM>(firstListed), 0);
    auto data = SendDlgItemMessageA(page, 1063, LB_GETITEMDATA, static_cast<WPARAM>(firstListed), 0);
    mChosenRenderer = mInitialRenderer = static_cast<int32_t>(data);
  }
  ShowWindow(GetDlgItem(page, 1002), noRender ? SW_SHOW : SW_HIDE);

  mSoftwareAvailable =
      ZpPrefRenderers::softwareOptionAvailable(renderer, mRenderers.openGLUsable, mRenderers.direct3DUsable);
  // Where the option has no meaning the box is checked and greyed. That is display only, and
  // applyGraphics doesn't store it.
  check(page, 1003, mSoftwareAvailable ? mPrefs.getBool(K::ForceSoftwareRendering) : true);
  enable(page, 1003, mSoftwareAvailable);

  // The view's present state wins over the stored preference when there is a client.
  check(page, 1004, mClient ? mClient->isFullScreen() != 0 : mPrefs.getBool(K::FullScreenMode));
  checkResolution(page);
}

// The radio of the held size checked (none when no radio has it), all of them enabled
// only in full-screen mode.
void ZpWin32PrefSheet::checkResolution(HWND page)
{
  bool fullScreen = checked(page, 1004);
  for (const Resolution& r : kResolutions) {
    // Both sides must match: 1024 by 768 checks 1001, while 1600 by 1200 checks none. The held
    // size is what counts, so calling this again drops a choice not yet applied.
    check(page, r.id, r.width == mPrefs.getFullScreenWidth() && r.height == mPrefs.getFullScreenHeight());
    enable(page, r.id, fullScreen);
  }
}

bool ZpWin32PrefSheet::checkTypedValues()
{
  HWND world = mPages[World];
  float factor;
  // A page never opened has no window and is passed over. The factor matters only while the custom
  // radio is checked, so bad text beside a preset speed is let through.
  if (world && checked(world, 1023) && !ZpPrefValueText::parseFactor(itemText(world, 1024), factor)) {
    MessageBoxA(mSheetWindow, kFactorRefused, "Preferences", MB_OK | MB_ICONEXCLAMATION);
    // Brings up the page with the refused field, which may not be the one in view.
    SendMessageA(mSheetWindow, PSM_SETCURSEL, World, 0);
    return false;
  }
  HWND audio = mPages[Audio];
  int32_t count;
  // The same for the count: its text is judged only while the custom radio 1036 is checked.
  if (audio && checked(audio, 1036) && !ZpPrefValueText::parseCount(itemText(audio, 1008), count)) {
    MessageBoxA(mSheetWindow, kCountRefused, "Preferences", MB_OK | MB_ICONEXCLAMATION);
    SendMessageA(mSheetWindow, PSM_SETCURSEL, Audio, 0);
    return false;
  }
  return true;
}

LONG_PTR ZpWin32PrefSheet::applyPage(int index, HWND page)
{
  // Every page checks all shown pages first, so a refusal comes before anything is stored.
  if (!checkTypedValues()) return PSNRET_INVALID;
  switch (index) {
  case World: applyWorld(page); break;
  case Performance:
    for (const Flag& f : kPerformanceFlags) mPrefs.set(f.key, checked(page, f.id));
    // With no radio checked this stores 0, whereas the Mouse and Keyboard pages below keep the
    // held value.
    mPrefs.set(K::TextureQuality, checkedChoice(page, kTextureQuality, 0));
    break;
  case Mouse:
    mPrefs.set(K::DragFeedback, checkedChoice(page, kDragFeedback, mPrefs.get(K::DragFeedback)));
    mPrefs.set(K::RButton, checkedChoice(page, kRightButton, mPrefs.get(K::RButton)));
    mPrefs.set(K::MButton, checkedChoice(page, kMiddleButton, mPrefs.get(K::MButton)));
    break;
  case Keyboard:
    mPrefs.set(K::Mouse, checkedChoice(page, kHandedness, mPrefs.get(K::Mouse)));
    mPrefs.set(K::MouseShift, checkedChoice(page, kShift, mPrefs.get(K::MouseShift)));
    break;
  case Audio: {
    mPrefs.set(K::Spatialize, checked(page, 1003));
    mPrefs.set(K::SpeakerConfiguration, checkedChoice(page, kSpeakers, mPrefs.get(K::SpeakerConfiguration)));
    mPrefs.set(K::MidiSounds, checkedChoice(page, kSounds, -1));
    int32_t count;
    // Stored whichever radio is checked. Text that can't be read, possible beside 1035, leaves the
    // held count as it was.
    if (ZpPrefValueText::parseCount(itemText(page, 1008), count)) mPrefs.set(K::CustomMidiSounds, count);
    mPrefs.set(K::Mute, checkedChoice(page, kMute, 0));
    break;
  }
  case Graphics: applyGraphics(page); break;
  case Advanced:
    mPrefs.set(K::Examine, checkedChoice(page, kExamine, 0));
    // The whole mask is rebuilt from the two boxes, so other bits are lost: a held 5 with only
    // 1005 checked becomes 1.
    mPrefs.set(K::ShowConsoleType, (checked(page, 1005) ? 1 : 0) | (checked(page, 1006) ? 2 : 0));
    break;
  default: break;
  }
  return PSNRET_NOERROR;
}

void ZpWin32PrefSheet::applyWorld(HWND page)
{
  ZpPrefSheetClient* c = mClient;
  // This page's settings live with the client and not in mPrefs, so without one there is nowhere
  // to store them.
  if (!c) return;
  c->setCollision(checked(page, 1016) ? 1 : 0);
  c->setHeadlight(checked(page, 1017) ? 1 : 0);
  c->setSpeedChoice(checkedChoice(page, kSpeed, -3));
  float factor;
  // A readable factor is passed on even when a preset speed is chosen; an unreadable one is
  // skipped.
  if (ZpPrefValueText::parseFactor(itemText(page, 1024), factor)) c->setCustomSpeedFactor(factor);
}

void ZpWin32PrefSheet::applyGraphics(HWND page)
{
  // Only a real change is stored, so a held renderer that isn't in the list survives. The range is
  // checked before the index is used.
  if (mChosenRenderer != mInitialRenderer && mChosenRenderer >= 0 &&
      static_cast<size_t>(mChosenRenderer) < mRenderers.names.size())
    mPrefs.setRenderer(VbString(mRenderers.names[mChosenRenderer]));
  // A greyed box is checked whatever the preference says, and storing it would turn the preference
  // on.
  if (mSoftwareAvailable) mPrefs.set(K::ForceSoftwareRendering, checked(page, 1003));
  // With no radio checked the held size stays, so a size without a radio, such as 1600 by 1200,
  // isn't lost.
  for (const Resolution& r : kResolutions) {
    if (checked(page, r.id)) {
      mPrefs.set(K::FullScreenWidth, r.width);
      mPrefs.set(K::FullScreenHeight, r.height);
      break;
    }
  }
  bool fullScreen = checked(page, 1004);
  // The client gets the new state and the preference is set as well, so the two agree afterwards.
  if (mClient) mClient->setFullScreen(fullScreen ? 1 : 0);
  mPrefs.set(K::FullScreenMode, fullScreen);
}

void ZpWin32PrefSheet::command(int index, HWND page, int id, int code)
{
  // Handled before the filter below, since a selection change is not a BN_CLICKED. The choice is
  // only noted here, and applyGraphics stores it.
  if (index == Graphics && id == 1063 && code == LBN_SELCHANGE) {
    auto item = SendDlgItemMessageA(page, 1063, LB_GETCURSEL, 0, 0);
    if (item != LB_ERR) mChosenRenderer = static_cast<int32_t>(SendDlgItemMessageA(page, 1063, LB_GETITEMDATA, item, 0));
    return;
  }
  if (code != BN_CLICKED) return;
  // The page has to be told apart before the id: 1003 is the spatialize box on Audio and the
  // software-only box on Graphics.
  switch (index) {
  case World:
    // 1018 to 1022 are the preset speeds of kSpeed. Only the custom one, 1023, opens the factor
    // field.
    if (id >= 1018 && id <= 1022) enable(page, 1024, false);
    if (id == 1023) enable(page, 1024, true);
    break;
  case Audio:
    if (id == 1003)
      for (const Choice& c : kSpeakers) enable(page, c.id, checked(page, 1003));
    // The count field follows the two sound radios, open only for the custom count.
    if (id == 1035) enable(page, 1008, false);
    if (id == 1036) enable(page, 1008, true);
    break;
  case Graphics:
    // The sizes can be picked only in full-screen mode, so they are enabled or greyed again with
    // each click on the box.
    if (id == 1004) checkResolution(page);
    break;
  case Advanced:
    // These two buttons act at once and don't wait for the sheet to be applied.
    if (id == 1007 && mClient) mClient->showConsoleNow();
    if (id == 1008 && mClient) mClient->sendFeedback();
    break;
  default: break;
  }
}
