/*
 * Builds the seven preference pages as dialog templates in code and registers each one under its
 * resource id. Each page has a builder that returns a complete template by value, and registerAll
 * hands the results to the template registry, so the builders share nothing but the page size. A
 * control row gives id, kind, caption, x, y, width, height and a group number. Radio buttons that
 * exclude each other carry the same nonzero number, while other kinds carry 0. Control ids are
 * unique only within a page: 1016 is a check box on both the World and the Performance page.
 */
#include "ZpPrefDialogs.h"

#include "ZsDialogTemplate.h"

namespace {

using K = ZsControlKind;
// All seven pages share this size. The controls now reach at most x = 390 and y = 276 (the
// resolution box on the Graphics page, 190 + 86), so a smaller page would cut some of them off.
constexpr int W = ZpPrefDialogs::kPageWidth;
constexpr int H = ZpPrefDialogs::kPageHeight;

// The five fixed speeds and "Custom:" form one radio set, group 1. The custom choice is a line of
// three controls: the radio button ends at x = 104, the edit field spans 108 to 178, and the label
// starts at 186. The field is 2 units taller than the button and sits 1 higher, so both are
// centred on y = 213. That label has an id, 1044, where the other captions have -1.
ZsDialogTemplate world()
{
  return {"World", W, H,
          {
              {-1, K::Static, "These settings apply to the current world only.", 10, 10, 380, 16, 0},
              {1016, K::CheckBox, "Collision Detection On", 16, 32, 300, 18, 0},
              {1017, K::CheckBox, "Headlight On  [keypad * key]", 16, 54, 300, 18, 0},
              {-1, K::GroupBox, "Navigation Speed", 10, 82, 380, 154, 0},
              {1018, K::AutoRadio, "Much Slower (0.04x)", 24, 102, 220, 18, 1},
              {1019, K::AutoRadio, "Slower (0.2x)", 24, 122, 220, 18, 1},
              {1020, K::AutoRadio, "As Is (1x)", 24, 142, 220, 18, 1},
              {1021, K::AutoRadio, "Faster (5x)", 24, 162, 220, 18, 1},
              {1022, K::AutoRadio, "Much Faster (25x)", 24, 182, 220, 18, 1},
              {1023, K::AutoRadio, "Custom:", 24, 204, 80, 18, 1},
              {1024, K::Edit, "", 108, 203, 70, 20, 0},
              {1044, K::Static, "times the world's speed", 186, 206, 190, 16, 0},
              {-1, K::Static, "The author of a world may override your preferences.", 10, 250, 380, 16, 0},
          }};
}

// The two labels at y = 138 and 154 continue the caption of check box 1016, indented to x = 34 to
// line up under its text; move the three together. The quality buttons have the ids 1002, 1040 and
// 1041, so the set is defined by its group number and not by a run of ids.
ZsDialogTemplate performance()
{
  return {"Performance", W, H,
          {
              {1025, K::CheckBox, "Animate transitions between viewpoints", 16, 10, 360, 18, 0},
              {1004, K::CheckBox, "Nice Transparency", 16, 32, 360, 18, 0},
              {1015, K::CheckBox, "Textures", 16, 54, 360, 18, 0},
              {1003, K::CheckBox, "High Quality Text", 16, 76, 360, 18, 0},
              {1067, K::CheckBox, "Wireframe rendering", 16, 98, 360, 18, 0},
              {1016, K::CheckBox, "Enable specular and emissive color shine-through", 16, 120, 370, 18, 0},
              {-1, K::Static, "on textured objects  (for VRML spec compliance;", 34, 138, 350, 16, 0},
              {-1, K::Static, "may affect rendering performance)", 34, 154, 350, 16, 0},
              {-1, K::GroupBox, "Image/Texture Quality", 10, 180, 380, 86, 0},
              {1002, K::AutoRadio, "Automatic", 24, 198, 200, 18, 1},
              {1040, K::AutoRadio, "Best Quality", 24, 218, 200, 18, 1},
              {1041, K::AutoRadio, "Fastest", 24, 238, 200, 18, 1},
          }};
}

// Three independent radio sets share this page: group 1 for drag feedback, 2 for the right button
// and 3 for the middle button. With one number for the last two, a choice for one mouse button
// would clear the other's. Both button lists end with Continuous Seek although it has the lowest
// id of its set (1009 and 1012), so a row's position says nothing about its id. The label with the
// line break is 32 high, two lines of 16.
ZsDialogTemplate mouse()
{
  return {"Mouse", W, H,
          {
              {-1, K::GroupBox, "Mouse", 10, 4, 380, 240, 0},
              {-1, K::Static, "Drag Feedback", 20, 22, 200, 16, 0},
              {1032, K::AutoRadio, "None", 30, 40, 300, 18, 1},
              {1033, K::AutoRadio, "Crosshair at Mouse-down Point", 30, 60, 300, 18, 1},
              {1034, K::AutoRadio, "Crosshair and Rubberband", 30, 80, 300, 18, 1},
              {-1, K::Static, "The effect of the following options\ndepends on your input device.", 20, 106, 360, 32, 0},
              {-1, K::Static, "Right Mouse Button", 20, 146, 170, 16, 0},
              {1010, K::AutoRadio, "Slide/Pan", 30, 164, 160, 18, 2},
              {1011, K::AutoRadio, "Tilt/Zoom", 30, 184, 160, 18, 2},
              {1009, K::AutoRadio, "Continuous Seek", 30, 204, 160, 18, 2},
              {-1, K::Static, "Middle Mouse Button", 200, 146, 180, 16, 0},
              {1013, K::AutoRadio, "Slide/Pan", 210, 164, 170, 18, 3},
              {1014, K::AutoRadio, "Tilt/Zoom", 210, 184, 170, 18, 3},
              {1012, K::AutoRadio, "Continuous Seek", 210, 204, 170, 18, 3},
          }};
}

// The CTRL/ALT choice is group 1 and the SHIFT choice group 2, so one button of each can be on at
// the same time. Ids 1000 to 1002 also occur on the Graphics page with other meanings, so code
// that handles an id must know which page it came from.
ZsDialogTemplate keyboard()
{
  return {"Keyboard", W, H,
          {
              {-1, K::GroupBox, "Modifier Keys", 10, 4, 380, 186, 0},
              {-1, K::Static, "CTRL/ALT", 20, 24, 200, 16, 0},
              {1030, K::AutoRadio, "Right-handed: CTRL=Tilt/Zoom and ALT=Slide/Pan", 30, 42, 350, 18, 1},
              {1031, K::AutoRadio, "Left-handed: CTRL=Slide/Pan and ALT=Tilt/Zoom", 30, 62, 350, 18, 1},
              {-1, K::Static, "SHIFT", 20, 94, 200, 16, 0},
              {1000, K::AutoRadio, "Turbo Mode", 30, 112, 330, 18, 2},
              {1001, K::AutoRadio, "Turbo Mode and Continuous Seek", 30, 132, 330, 18, 2},
              {1002, K::AutoRadio, "Continuous Seek Only", 30, 152, 330, 18, 2},
          }};
}

// The output buttons 1039 to 1041 are indented to x = 36, under the Spatialize Audio check box at
// x = 16. They form group 1, the sound limit group 2 and the muting choice group 3. The sound
// limit's custom line is laid out like the one on the World page, with the edit field 1008 between
// its radio button and the word that ends the phrase.
ZsDialogTemplate audio()
{
  return {"Audio", W, H,
          {
              {-1, K::Static, "These options will take effect in the next world you visit.", 10, 8, 380, 16, 0},
              {1003, K::CheckBox, "Spatialize Audio", 16, 30, 300, 18, 0},
              {1039, K::AutoRadio, "Speakers (stereo)", 36, 50, 300, 18, 1},
              {1040, K::AutoRadio, "Headphones", 36, 70, 300, 18, 1},
              {1041, K::AutoRadio, "Speakers (mono)", 36, 90, 300, 18, 1},
              {-1, K::GroupBox, "Max. number of simultaneous (non-MIDI) sounds", 10, 116, 380, 70, 0},
              {1035, K::AutoRadio, "Automatic", 24, 136, 200, 18, 2},
              {1036, K::AutoRadio, "Custom:", 24, 158, 80, 18, 2},
              {1008, K::Edit, "", 108, 157, 60, 20, 0},
              {-1, K::Static, "Sounds", 176, 160, 100, 16, 0},
              {-1, K::GroupBox, "Automatic Muting", 10, 196, 380, 66, 0},
              {1037, K::AutoRadio, "Mute when window is not active", 24, 216, 300, 18, 3},
              {1038, K::AutoRadio, "Never mute", 24, 236, 300, 18, 3},
          }};
}

// The error text is an ordinary label, but it has the id 1002 so that it can be addressed on its
// own. It fills y = 92 to 134, exactly up to the software rendering check box, so a longer message
// needs the controls below moved down. The list box has no entries in the template. The
// resolutions run by size down two columns, not by id: 1000, 1072, 1001, then 1073, 1071.
ZsDialogTemplate graphics()
{
  return {"Graphics", W, H,
          {
              {-1, K::GroupBox, "Renderer Selection", 10, 4, 380, 154, 0},
              {1063, K::ListBox, "", 20, 24, 360, 64, 0},
              {1002, K::Static,
               "ERROR: The previously selected renderer is not supported on your hardware configuration .  "
               "Please select the renderer and/or forced software option appropriate for your platform.",
               20, 92, 360, 42, 0},
              {1003, K::CheckBox, "Force Software-only Rendering", 20, 134, 300, 18, 0},
              {1004, K::CheckBox, "Full Screen Mode", 16, 166, 300, 18, 0},
              {-1, K::GroupBox, "Full Screen Resolution", 10, 190, 380, 86, 0},
              {1000, K::AutoRadio, "640 X 480", 24, 208, 160, 18, 1},
              {1072, K::AutoRadio, "800 X 600", 24, 228, 160, 18, 1},
              {1001, K::AutoRadio, "1024 X 768", 24, 248, 160, 18, 1},
              {1073, K::AutoRadio, "1152 X 864", 200, 208, 160, 18, 1},
              {1071, K::AutoRadio, "1280 X 1024", 200, 228, 160, 18, 1},
          }};
}

// The examiner style is the only radio set here; the console settings are separate check boxes.
// The doubled backslash in the console hint is a C++ escape, so the label shows a single one.
ZsDialogTemplate advanced()
{
  return {"Advanced", W, H,
          {
              {-1, K::GroupBox, "Examine Mode Style", 10, 4, 380, 66, 0},
              {1000, K::AutoRadio, "Standard Examiner", 24, 24, 300, 18, 1},
              {1001, K::AutoRadio, "Virtual Trackball", 24, 44, 300, 18, 1},
              {1005, K::CheckBox, "Show console on error or warning", 16, 82, 360, 18, 0},
              {1006, K::CheckBox, "Show console on startup", 16, 104, 360, 18, 0},
              {1007, K::PushButton, "Display VRML Console now", 16, 130, 200, 24, 0},
              {-1, K::Static, "You can use the \\ key to display the VRML console at any time.", 16, 162, 370, 16, 0},
              {-1, K::GroupBox, "Feedback on Halvorn Player", 10, 190, 380, 62, 0},
              {1008, K::PushButton, "Submit Feedback...", 24, 214, 160, 24, 0},
          }};
}

}  // namespace

// Each id must be paired with its own builder, since both sides of a call are a plain number and a
// plain template and a swapped pair would still compile. The ids are not one run (101 for Audio,
// 277 to 283 for the rest), so the calls cannot become a loop that counts upwards. A new page
// needs an id constant, a builder and a line here.
void ZpPrefDialogs::registerAll(HINSTANCE module)
{
  ZsDialogTemplates::add(module, kWorld, world());
  ZsDialogTemplates::add(module, kPerformance, performance());
  ZsDialogTemplates::add(module, kMouse, mouse());
  ZsDialogTemplates::add(module, kKeyboard, keyboard());
  ZsDialogTemplates::add(module, kAudio, audio());
  ZsDialogTemplates::add(module, kGraphics, graphics());
  ZsDialogTemplates::add(module, kAdvanced, advanced());
}
