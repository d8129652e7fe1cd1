/*
 * Turns the command line into a ZpPlayerOptions that holds either the checked settings or the
 * first usage error, and supplies the usage, help and version texts. The static parse() walks the
 * arguments once: takeValue splits off an option's value, and parseTime, parseSize or parseParam
 * checks and stores it. Each of these reports a bad value through fail(), which sets the outcome
 * and message and gives false, whereupon parse() returns the options as they stand. Checks that
 * need the whole line, a missing WORLD and the snapshot's suffix, wait until the walk ends,
 * because WORLD may stand before or after the options.
 */
#include "ZpPlayerOptions.h"

#include <charconv>
#include <cmath>

#include "ZpSceneAPI.h"

namespace {

// World time runs in twelfths of a second of a simulated clock, about a million steps a
// day; the bound keeps a typo from running for hours.
constexpr double kMaxTime = 86400.0;
// Window sides, in pixels.
constexpr int32_t kMaxSide = 4096;

// Accepts both spellings of an option with a value, "--size 640x480" and "--size=640x480". False
// means arg is not this option, so parse() tries the next one. True with missing set means the
// option was recognised but stood last on the line; value is then untouched, and the caller must
// look at missing before using it.
bool takeValue(std::string const& arg, std::string const& option, int& i, int argc, char const* const* argv,
               std::string& value, bool& missing) {
  missing = false;
  if (arg == option) {
    if (i + 1 >= argc) {
      missing = true;
      return true;
    }
    // Moves the caller's index, so the loop in parse() does not meet the value again as an
    // argument of its own. The next argument is taken whatever it looks like: "--time -5" hands
    // "-5" to parseTime, which reports it as negative.
    value = argv[++i];
    return true;
  }
  // The '=' must follow the name directly, so "--timeout=5" is not taken for "--time": the
  // character at index 6 is 'o'. Testing that arg is longer than option first keeps that index
  // inside the string. "--time=" passes with an empty value, which is left for the option's own
  // check to refuse.
  if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 && arg[option.size()] == '=') {
    value = arg.substr(option.size() + 1);
    return true;
  }
  return false;
}

// The control's parameter names, compared exactly as its property map does.
constexpr char const* kVisibleUINames[] = {"KVR_SPLASHSCREEN",  "KVR_DASHBOARD",  "VRML_SPLASHSCREEN",
                                           "VRML_DASHBOARD",    "VisibleUI",      "KVR-SPLASHSCREEN",
                                           "KVR-DASHBOARD",     "VRML-SPLASHSCREEN", "VRML-DASHBOARD"};
// Two exact spellings, not a comparison without case: "Vrml-Background-Color" matches neither and
// ends as an unknown parameter.
constexpr char const* kBackgroundNames[] = {"VRML-BACKGROUND-COLOR", "vrml-background-color"};

// N is deduced from the array, so a name added to either list above is searched without a count to
// update.
template <size_t N>
bool isOneOf(std::string const& name, char const* const (&names)[N]) {
  for (char const* known : names)
    if (name == known) return true;
  return false;
}

// Folds only the letters A to Z of text, whatever the locale, so word has to be given in lower
// case. The lengths must agree too: against "true", "tru" fails inside the loop at i = 3, and
// "truex" fails at the end, where i is 4 but the size is 5.
bool equalsNoCase(std::string const& text, char const* word) {
  size_t i = 0;
  for (; word[i]; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return i == text.size();
}

// Looks at the name after the last slash and wants at least one character before the suffix:
// "out/a.PNG" passes, while "out/.png" leaves the four characters ".png" and is refused.
bool hasPngSuffix(std::string const& file) {
  size_t const slash = file.find_last_of('/');
  std::string const name = slash == std::string::npos ? file : file.substr(slash + 1);
  return name.size() > 4 && equalsNoCase(name.substr(name.size() - 4), ".png");
}

}  // namespace

char const* ZpPlayerOptions::usage() { return "usage: halvorn [--time SECONDS] [--size WxH] [--snapshot FILE.png] [--param NAME=VALUE]... WORLD"; }

// The first line repeats the text of usage(), and the limits 86400 and 4096 are written out here
// rather than taken from kMaxTime and kMaxSide, so a change to any of these has to be made in both
// places.
char const* ZpPlayerOptions::help() {
  return "usage: halvorn [--time SECONDS] [--size WxH] [--snapshot FILE.png] [--param NAME=VALUE]... WORLD\n"
         "\n"
         "Loads the VRML97 world WORLD (a path, a file: URL or an http: or https: URL; \"#name\"\n"
         "after it opens at that Viewpoint) and shows it: as a PNG snapshot with --snapshot, else\n"
         "in a window when there is an X display, else runs it without drawing.\n"
         "\n"
         "Options:\n"
         "  --time SECONDS       world time to run, 0 to 86400 seconds (default 0). A snapshot is\n"
         "                       taken at that time; a window closes after that much time from\n"
         "                       its first picture (default: when the user closes it).\n"
         "  --size WxH           the window's or snapshot's size in pixels, each side 1 to 4096\n"
         "                       (default 640x480).\n"
         "  --snapshot FILE.png  draws the world without a window and writes the frame to FILE.png,\n"
         "                       an 8-bit RGB PNG (default: no snapshot). The name must end in .png.\n"
         "  --param NAME=VALUE   a parameter of the player, any number of times (default: none):\n"
         "                       VisibleUI=true|false shows or hides the dashboard (aliases\n"
         "                       KVR_DASHBOARD, VRML_DASHBOARD and their -SPLASHSCREEN forms);\n"
         "                       VRML-BACKGROUND-COLOR=#RRGGBB the colour of the window around\n"
         "                       the picture.\n"
         "  -h, --help           prints this help.\n"
         "  --version            prints the player's name and version.\n"
         "\n"
         "The log goes to stderr; its lines carry their level (\"error:\", \"warning:\", none for\n"
         "information) and the last line is \"errors: N, warnings: M\". A value of a variable below\n"
         "that cannot be used is one warning naming it, and its default is used.\n"
         "\n"
         "Exit status:\n"
         "  0  the world was built and no error was logged (and the snapshot was written)\n"
         "  1  the world did not load, an error was logged, or the display, the window or the\n"
         "     snapshot failed\n"
         "  2  a usage error\n"
         "\n"
         "Environment:\n"
         "  DISPLAY                 the X display of the window; one that cannot be opened is an\n"
         "                          error unless --snapshot is given\n"
         "  HALVORN_DISPLAY         x11 or headless (default: x11 when DISPLAY is set)\n"
         "  HALVORN_SCREEN          the headless screen, WIDTHxHEIGHTxDEPTH (default 1920x1080x32)\n"
         "  HALVORN_CONFIG          the preferences folder (default $XDG_CONFIG_HOME/halvorn, else\n"
         "                          ~/.config/halvorn)\n"
         "  HALVORN_DATA            the installed data folder (default ../share/halvorn beside the\n"
         "                          libraries)\n"
         "  HALVORN_LIBRARY_PATH    folders searched first for back-ends and native node libraries\n"
         "  HALVORN_WEB_HOME        the web site (http or https) of the help page when none is\n"
         "                          installed, and of the player page (default none)\n"
         "  HALVORN_DOWNLOAD_LIMIT  the largest download once decompressed, with K, M or G\n"
         "                          (default 1G)\n"
         "  HALVORN_DOWNLOAD_TIMEOUT  seconds an http(s) download may take to connect and may go\n"
         "                          without a byte arriving, 1 to 86400 (default 60)\n"
         "  HALVORN_CA_FILE         a certificate authority (PEM) trusted besides the system's\n"
         "                          (default none)\n"
         "  HALVORN_LOAD_WAIT       seconds the first picture waits for the world, its\n"
         "                          EXTERNPROTOs and scripts, and a snapshot or console run for\n"
         "                          all its downloads, 0 to 86400 (default 60)\n"
         "  HALVORN_SCRIPT_TIMEOUT  seconds each script call may run (default 5)\n"
         "  HALVORN_SCRIPT_MEMORY   bytes each script's heap may hold (default 268435456, 256 MB)\n"
         "  HALVORN_GEOMETRY_LIMIT  vertices one geometry node may make, with K, M or G for\n"
         "                          thousands, millions or billions (default 4M)\n"
         "  HALVORN_GEOMETRIES_LIMIT  vertices all of a world's geometry nodes may make\n"
         "                          together, with K, M or G (default 4M)\n"
         "  HALVORN_TEXTURES_SIZE   bytes all of a world's textures may hold, four a texel, with\n"
         "                          K, M or G (default 64M)\n"
         "  HALVORN_NODE_LIMIT      nodes one world may hold, however made (default 256K)\n"
         "  HALVORN_FILES_LIMIT     files a world may read besides its own (Inlines, EXTERNPROTOs,\n"
         "                          scripts' createVrmlFromURL), with K, M or G (default 4K)\n"
         "  HALVORN_FILES_SIZE      bytes all of a world's files (its own and its scripts' sources\n"
         "                          too) may hold together, with K, M or G (default 64M)\n"
         "  HALVORN_LIST_LIMIT      bytes one list value may hold, with K, M or G (default 128M)\n"
         "  HALVORN_SCRIPTS_MEMORY  bytes all of a world's script heaps may hold, with K, M or G\n"
         "                          (default 96M)\n"
         "  HALVORN_SCRIPTS_TIME    seconds of processor time all of a world's script calls may\n"
         "                          take in one step of world time (default 5)\n"
         "  HALVORN_INSTANCE_LIMIT  group instances one walk of the scene (drawing, picking)\n"
         "                          enters, with K, M or G (default 1M)\n"
         "  HALVORN_RASTER_THREADS  threads of the software rasterizer (default the core count, at\n"
         "                          most 8)\n"
         "  HALVORN_AUDIO           where sound goes: null (default), wav:FILE (a 44100 Hz 16-bit\n"
         "                          stereo WAVE file) or alsa (the default ALSA device); one that\n"
         "                          cannot be opened is one warning, and the world runs silent\n"
         "  HALVORN_MIDI            where MIDI plays: fluidsynth, heard wherever HALVORN_AUDIO\n"
         "                          sends sound, or null (default fluidsynth when the sound font\n"
         "                          is there, else null); without its font or library, one\n"
         "                          warning, and MIDI plays silently\n"
         "  HALVORN_SOUNDFONT       the sound font of fluidsynth (default\n"
         "                          /usr/share/sounds/sf2/TimGM6mb.sf2)\n"
         "  HVPL_DATABASE           the image format database (default hvpl_database beside the\n"
         "                          image library, libhvpl_base11.so)\n"
         "  HALVORN_LOG_STDERR=1    writes every log line to stderr as it is posted, with its code\n"
         "  HALVORN_TRACE=1         adds the trace lines to the log\n"
         "  HALVORN_DEBUG_OUTPUT    where the debug output of the platform layers goes: stderr\n"
         "                          or a file (default nowhere)\n"
         "  TMPDIR                  where downloads are kept while the player runs (default /tmp)\n";
}

std::string ZpPlayerOptions::version() {
  // The std::string around the name makes the rest a string concatenation; two plain character
  // pointers could not be added.
  return "halvorn (" + std::string(ZpSceneAPI::kBrowserName) + ") " + ZpSceneAPI::kBrowserVersion;
}

// Gives false in every case, so that a parser can end with "return fail(...)" and report the
// failure in one statement.
bool ZpPlayerOptions::fail(std::string message) {
  outcome_ = Outcome::UsageError;
  error_ = std::move(message);
  return false;
}

// Stores the time only once every check has passed. Fractions and exponents are accepted, so "1e3"
// is 1000 seconds; a leading space or '+' is not.
bool ZpPlayerOptions::parseTime(std::string const& text) {
  double value = 0.0;
  // from_chars reads numbers the same whatever the user's locale is.
  auto const* first = text.data();
  auto const* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  // end != last refuses trailing text such as "10s", where the number stops at the 's'. from_chars
  // also reads "inf" and "nan"; the finite test has to catch NaN here, because both range
  // comparisons below are false for it. A number too large for a double, such as "1e999", comes
  // back as an error in ec.
  if (text.empty() || ec != std::errc() || end != last || !std::isfinite(value))
    return fail("--time needs a number of seconds, not '" + text + "'");
  if (value < 0.0) return fail("--time cannot be negative");
  // The cast makes the message say 86400; to_string of the double would add six decimals.
  if (value > kMaxTime) return fail("--time is limited to " + std::to_string(static_cast<long>(kMaxTime)) + " seconds");
  time_ = value;
  // Keeps "--time 0" apart from no --time at all, which the value alone could not show if the
  // default is 0 as the help says.
  hasTime_ = true;
  return true;
}

// Splits at the first lower-case 'x' and checks both halves before storing either, so a bad height
// does not leave a new width behind. The same message serves each way the text can be wrong.
bool ZpPlayerOptions::parseSize(std::string const& text) {
  std::string const problem = "--size needs WxH, two whole numbers from 1 to " + std::to_string(kMaxSide) + ", not '" + text + "'";
  size_t const x = text.find('x');
  if (x == std::string::npos) return fail(problem);
  int32_t sides[2] = {0, 0};
  std::string const parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    auto const* first = parts[i].data();
    auto const* last = first + parts[i].size();
    // Digits only: from_chars would take a sign.
    if (parts[i].empty() || parts[i][0] < '0' || parts[i][0] > '9') return fail(problem);
    auto [end, ec] = std::from_chars(first, last, sides[i]);
    // "640x480x32" splits into "640" and "480x32"; the second number stops at the 'x', short of
    // last, and is refused. A number too large for int32_t sets ec, and 0 falls to the lower
    // bound.
    if (ec != std::errc() || end != last || sides[i] < 1 || sides[i] > kMaxSide) return fail(problem);
  }
  width_ = sides[0];
  height_ = sides[1];
  return true;
}

// Cuts at the first '=', so any later one belongs to the value. Names are matched exactly but true
// and false in any case: "VisibleUI=TRUE" is accepted, "visibleui=true" is unknown. An accepted
// pair takes effect twice, as a checked member and as text in params_.
bool ZpPlayerOptions::parseParam(std::string const& text) {
  auto const equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return fail("--param needs NAME=VALUE, not '" + text + "'");
  std::string name = text.substr(0, equals);
  std::string value = text.substr(equals + 1);
  if (isOneOf(name, kVisibleUINames)) {
    if (equalsNoCase(value, "true"))
      visibleUI_ = 1;
    else if (equalsNoCase(value, "false"))
      visibleUI_ = 0;
    else
      return fail(name + " takes true or false, not '" + value + "'");
  } else if (isOneOf(name, kBackgroundNames)) {
    uint32_t colour = 0;
    auto const* first = value.data() + 1;
    auto const* last = value.data() + value.size();
    // Starts after the '#' and reads hexadecimal, so "#FF8000" gives 0xFF8000, or 16744448. An
    // empty value would put first beyond last, which is no valid range, so anything shorter than
    // two characters gets a made-up error instead of a call. The condition below then covers every
    // failure, including "#1000000", which is one above the largest colour.
    auto [end, ec] = value.size() > 1 ? std::from_chars(first, last, colour, 16) : std::from_chars_result{first, std::errc::invalid_argument};
    if (value.empty() || value[0] != '#' || ec != std::errc() || end != last || colour > 0xffffffu)
      return fail(name + " takes a colour #RRGGBB, not '" + value + "'");
    backgroundColor_ = static_cast<int32_t>(colour);
  } else if (name == "SRC") {
    // A known name with its own message, since the general one would call SRC unknown.
    return fail("the world is given as WORLD, not as the SRC parameter");
  } else {
    return fail("unknown parameter '" + name + "'");
  }
  // Repeated names are all kept, in the order given, while the member set above holds the last
  // value. The strings are moved from here, so nothing after this may read name or value.
  params_.emplace_back(std::move(name), std::move(value));
  return true;
}

// Starts at 1 because argv[0] is the program. The first argument that settles the outcome ends the
// walk: "--help --size bad" gives the help, "--size bad --help" the usage error. When nothing
// settles it, outcome_ keeps its initial value.
ZpPlayerOptions ZpPlayerOptions::parse(int argc, char const* const* argv) {
  ZpPlayerOptions options;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i] ? argv[i] : "";
    // A lone "-" is too short to be an option and is taken as WORLD. After "--" the test is
    // skipped, which is how a world whose name begins with '-' can be given.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "-h" || arg == "--help") {
        options.outcome_ = Outcome::Help;
        return options;
      }
      if (arg == "--version") {
        options.outcome_ = Outcome::Version;
        return options;
      }
      std::string value;
      bool missing = false;
      if (takeValue(arg, "--time", i, argc, argv, value, missing)) {
        if (missing) {
          options.fail("--time needs a value");
          return options;
        }
        if (!options.parseTime(value)) return options;
        continue;
      }
      if (takeValue(arg, "--size", i, argc, argv, value, missing)) {
        if (missing) {
          options.fail("--size needs a value");
          return options;
        }
        if (!options.parseSize(value)) return options;
        continue;
      }
      if (takeValue(arg, "--snapshot", i, argc, argv, value, missing)) {
        // Unlike the other options, an empty value is refused here: an empty snapshot_ stands for
        // no snapshot, so "--snapshot=" would otherwise be dropped without a word.
        if (missing || value.empty()) {
          options.fail("--snapshot needs a FILE.png");
          return options;
        }
        options.snapshot_ = value;
        continue;
      }
      if (takeValue(arg, "--param", i, argc, argv, value, missing)) {
        if (missing) {
          options.fail("--param needs a value");
          return options;
        }
        if (!options.parseParam(value)) return options;
        continue;
      }
      options.fail("unknown option '" + arg + "'");
      return options;
    }
    if (!options.world_.empty()) {
      options.fail("only one WORLD can be given");
      return options;
    }
    // An empty world_ means none was given yet, so an empty argument must not be stored as one.
    if (arg.empty()) {
      options.fail("WORLD cannot be empty");
      return options;
    }
    options.world_ = arg;
  }
  if (options.world_.empty()) {
    // "halvorn --snapshot room.wrl" uses up the world's name as the snapshot's file; the longer
    // message shows where it went. Testing for WORLD before the suffix makes this the error
    // reported, not the missing .png.
    options.fail(options.snapshot_.empty() ? "no WORLD given"
                                           : "no WORLD given ('" + options.snapshot_ + "' was taken as the snapshot's FILE.png)");
  } else if (!options.snapshot_.empty() && !hasPngSuffix(options.snapshot_)) {
    // The file is always PNG data; another suffix would misname it.
    options.fail("--snapshot writes PNG files: '" + options.snapshot_ + "' does not end in .png");
  }
  return options;
}
