/*
 * Reads the font style's fields once at initialisation, replaces values that cannot be laid out,
 * and keeps the results for the getters. Family and style are each mapped to an index, and the two
 * indexes pick the parts of the face name. The same name builder is static, so it also works from
 * plain strings without a node.
 */
#include "ZpFontStyle.h"

#include <algorithm>
#include <cmath>

#include "MFString.h"
#include "SField.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerFontStyle{"createZpFontStyle", &createZpFontStyle};

const char* const kFaces[] = {"Times New Roman", "Arial", "Courier New"};
const char* const kSuffixes[] = {"", " Bold", " Italic", " Bold Italic"};

// Index into kSuffixes, or 4 for a style outside the table. Callers must test for 4 before
// indexing; the match is case-sensitive.
int styleIndexOf(const VbString& style) {
  if (style.isEmpty() || style == "PLAIN") return 0;
  if (style == "BOLD") return 1;
  if (style == "ITALIC") return 2;
  if (style == "BOLDITALIC") return 3;
  return 4;
}

// Only the first family string counts. 3 means that it is itself a face name, and it implies a
// non-empty list, so faceNameFor may take family.front().
int faceIndexOf(const std::vector<VbString>& family) {
  if (family.empty()) return 0;
  const VbString& first = family.front();
  if (first.isEmpty() || first == "SERIF") return 0;
  if (first == "SANS") return 1;
  if (first == "TYPEWRITER") return 2;
  return 3;
}

// Text lays out at most 100,000 characters, each glyph at most a couple of ems across, and
// places lines a spacing of ems apart. Beyond kFarthest from the text's origin its
// coordinates cannot be drawn: the renderer squares distances in float (and a size and
// spacing whose product overflows gives infinite ones).
constexpr double kFarthest = 1e18;
constexpr double kLongestLayout = 100000.0 * 2.0;

// The spacing counts as at least 1, so a small one cannot hide a huge size. With spacing 1 the
// size may reach 1e18 / 200000 = 5e12. Working in double keeps the product of two large floats
// finite.
bool laysOutWithin(double size, double spacing) {
  return std::fabs(size) * std::max(1.0, std::fabs(spacing)) * kLongestLayout <= kFarthest;
}

std::vector<VbString> stringsOf(MFString& field, ZpNodeData* data, short index) {
  // The values must be pulled from the node data before the count and the elements are read.
  field.pullValues(data, index);
  std::vector<VbString> values;
  for (int i = 0; i < field.getNum(); ++i) values.push_back(field.get1LocalValue(i));
  return values;
}

}  // namespace

ZpNode* createZpFontStyle(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpFontStyle::create(data, proto, sceneManager);
}

ZpFontStyle::ZpFontStyle(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

// For example, {"SANS"} with "BOLD" gives "Arial Bold", and {"Verdana"} with "Light" gives
// "Verdana Light".
VbString ZpFontStyle::faceNameFor(const std::vector<VbString>& family, const VbString& style) {
  int const face = faceIndexOf(family);
  VbString name = face == 3 ? family.front() : VbString(kFaces[face]);
  int const styleIndex = styleIndexOf(style);
  if (styleIndex == 4) {
    name += " ";
    name += style.getString();
  } else {
    name += kSuffixes[styleIndex];
  }
  return name;
}

const VbString& ZpFontStyle::getDefaultFaceName() {
  static const VbString name = VbString(kFaces[0]) + kSuffixes[0];
  return name;
}

void ZpFontStyle::initialize(ZpSceneManager* sceneManager) {
  ZpNodeData* const data = getNodeData();
  language_ = get<"language">().getValue(data, getID<"language">());
  family_ = stringsOf(get<"family">(), data, getID<"family">());
  styleText_ = get<"style">().getValue(data, getID<"style">());
  styleIndex_ = styleIndexOf(styleText_);
  faceIndex_ = faceIndexOf(family_);
  faceName_ = faceNameFor(family_, styleText_);
  justify_ = stringsOf(get<"justify">(), data, getID<"justify">());
  size_ = get<"size">().getValue(data, getID<"size">());
  // A size of 0 would divide the glyphs' texture coordinates by zero.
  if (!(size_ > 0) || !std::isfinite(size_)) {
    // A NaN size arrives here too, because the test is written as a negated comparison.
    ZpLog::postWarn(0x80000561u, "FontStyle size %g is not a positive number; 1.0 is used", static_cast<double>(size_));
    size_ = 1.0f;
  } else if (!laysOutWithin(size_, 1.0)) {
    ZpLog::postWarn(0x80000568u, "FontStyle size %g lays text out too large to draw; 1.0 is used",
                    static_cast<double>(size_));
    size_ = 1.0f;
  }
  // Spacing is judged after size because its limit depends on the size finally in use: a size just
  // reset to 1.0 leaves room for a larger spacing.
  spacing_ = get<"spacing">().getValue(data, getID<"spacing">());
  if (!std::isfinite(spacing_)) {
    ZpLog::postWarn(0x80000562u, "FontStyle spacing %g is not a number; 1.0 is used", static_cast<double>(spacing_));
    spacing_ = 1.0f;
  } else if (!laysOutWithin(size_, spacing_)) {
    // Zero and negative spacings are kept; only the magnitude is limited.
    ZpLog::postWarn(0x80000569u, "FontStyle spacing %g lays text out too large to draw; 1.0 is used",
                    static_cast<double>(spacing_));
    spacing_ = 1.0f;
  }
  horizontal_ = get<"horizontal">().getValue(data, getID<"horizontal">());
  leftToRight_ = get<"leftToRight">().getValue(data, getID<"leftToRight">());
  topToBottom_ = get<"topToBottom">().getValue(data, getID<"topToBottom">());
  ZpNode::initialize(sceneManager);
}
