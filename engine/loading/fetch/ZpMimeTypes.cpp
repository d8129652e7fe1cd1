/*
 * Settles which type name a download is handled under, from the type a server reported or, when
 * that is blank, from the URL's extension. The reported type is first stripped of its parameters,
 * then mapped through an alias table so that several spellings end as one name. A guess from the
 * URL takes the same path through the aliases. The functions keep no state, and both tables are
 * constant.
 */
#include "ZpMimeTypes.h"

#include <strings.h>

#include <string>
#include <string_view>

#include "ZpLog.h"

namespace {

struct Pair {
  char const* from;
  char const* to;
};

constexpr Pair kExtensions[] = {
    {"wrl", "model/vrml"},         {"wav", "audio/wav"},
    {"mid", "music/midi"},         {"aif", "audio/aiff"},
    {"aiff", "audio/aiff"},        {"mpa", "audio/mpeg"},
    {"mp3", "audio/mpeg"},         {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},         {"mpe", "video/mpeg"},
    {"mpv", "video/x-mpeg"},       {"mps", "video/x-mpeg-system"},
    {"mov", "video/quicktime"},    {"qt", "video/quicktime"},
    {"class", "application/x-java"}, {"vs", "application/x-vrmlscript"},
    {"js", "application/x-javascript"}, {"gif", "image/gif"},
    {"rgb", "image/x-rgb"},        {"jpg", "image/jpeg"},
    {"png", "image/png"},
};

// Searched in this order; the first alias that begins with the whole type wins.
constexpr Pair kAliases[] = {
    {"model/vrml", "model/vrml"},
    {"x-world/x-vrml", "model/vrml"},
    {"audio/wav", "audio/wav"},
    {"audio/x-wav", "audio/wav"},
    {"audio/mid", "music/midi"},
    {"audio/x-midi", "music/midi"},
    {"x-music/x-midi", "music/midi"},
    {"music/midi", "music/midi"},
    {"audio/midi", "music/midi"},
    {"audio/aiff", "audio/aiff"},
    {"audio/x-aiff", "audio/aiff"},
    {"audio/mpeg", "audio/mpeg"},
    {"audio/x-mpeg", "audio/mpeg"},
    {"video/mpeg", "video/mpeg"},
    {"video/x-mpeg", "video/mpeg"},
    {"video/x-mpeg-system", "video/x-mpeg-system"},
    {"video/quicktime", "video/quicktime"},
    {"application/x-java", "application/x-java"},
    {"application/x-vrmlscript", "application/x-vrmlscript"},
    {"application/x-javascript", "application/x-javascript"},
    {"image/gif", "image/gif"},
    {"image/png", "image/png"},
    {"image/jpg", "image/jpg"},
    {"image/jpeg", "image/jpeg"},
    {"image/x-rgb", "image/x-rgb"},
};

}  // namespace

VbString ZpMimeTypes::guessFromURL(VbString const& url) {
  std::string_view text = url.str();
  size_t dot = text.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (dot != std::string_view::npos && extension == "gz") {
    // "world.wav.gz": the type is that of what was compressed.
    std::string_view before = text.substr(0, dot);
    // Only one "gz" layer is taken off. "world.gz" has no inner dot, so its extension stays empty
    // and the default below applies.
    size_t inner = before.rfind('.');
    extension = inner == std::string_view::npos ? std::string_view() : before.substr(inner + 1);
  }
  if (!extension.empty()) {
    for (Pair const& pair : kExtensions) {
      // The view is not terminated at its end, so the length bounds the comparison. Testing for
      // equal lengths first keeps "mp" from matching "mpa"; case is ignored, so "WRL" matches
      // "wrl".
      if (extension.size() == std::char_traits<char>::length(pair.from) &&
          strncasecmp(extension.data(), pair.from, extension.size()) == 0)
        return VbString(pair.to);
    }
  }
  // Reached without a dot, with nothing after it, or with an extension the table lacks.
  return VbString("model/vrml");
}

VbString ZpMimeTypes::canonical(VbString const& mimeType, VbString const& url) {
  std::string type = mimeType.str();
  // "text/html; charset=utf-8": the parameters do not name the type.
  size_t semicolon = type.find(';');
  if (semicolon != std::string::npos) type.resize(semicolon);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();

  // A value such as "; charset=utf-8" is also empty by now. For "clip.mpv" the guess is
  // video/x-mpeg, which the aliases below turn into video/mpeg.
  if (type.empty())
    type = guessFromURL(url).str();
  else if (type.compare(0, 4, "text") == 0)
    type = "model/vrml";  // servers answer a missing world with an HTML page

  // The type may be shorter than the alias but not longer: "audio/x-wa" gives audio/wav. Order
  // matters, since "video/x-mpeg" also begins "video/x-mpeg-system" and must meet its own entry
  // first.
  for (Pair const& pair : kAliases) {
    if (std::string_view(pair.from).substr(0, type.size()) == type) return VbString(pair.to);
  }
  // An unlisted type is no failure: it is returned without its parameters, in the case it came in.
  ZpLog::postTrace("unknown mimetype %s", type.c_str());
  return VbString(type);
}
