/*
 * Draws a bordered text box straight onto the render window after the scene has been rendered.
 * Initialisation copies the fields, decodes the strings to 16-bit codes, creates the font and
 * measures the box; each later step relies on the results of the earlier ones. A field event
 * repeats just the steps that depend on that field and asks for a redraw. Position, position type
 * and anchor are not cached: they are read afresh whenever the box is placed.
 */
#include "ZpPopupText.h"

#include <algorithm>
#include <cmath>

#include "MFString.h"
#include "SField.h"
#include "UTF8ToUCS2.h"
#include "ZpCamera.h"
#include "ZpFontStyle.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"
#include "ZpWin32FontManager.h"
#include "ZpWin32View.h"

namespace {

ZpNodeFactoryRegistration const registerPopupText{"createZpPopupText", &createZpPopupText};

// Pixel positions stay within what the window calls take.
int toPixel(double value) { return static_cast<int>(std::clamp(value, -32767.0, 32767.0)); }

}  // namespace

ZpNode* createZpPopupText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpPopupText::create(data, proto, sceneManager);
}

ZpPopupText::ZpPopupText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {}

// The node owns its font handle and gives it back to the manager that made it.
ZpPopupText::~ZpPopupText() {
  if (font_ != nullptr) getFontManager()->deleteFont(font_);
}

// Copies the fields that need no checking. Border width and point size have their own readers
// because they are clamped and may warn.
void ZpPopupText::readCopies() {
  ZpNodeData* const data = getNodeData();
  language_ = get<"language">().getValue(data, getID<"language">());
  justify_ = get<"justify">().getValue(data, getID<"justify">());
  textColor_ = get<"textColor">().getValue(data, getID<"textColor">());
  backgroundColor_ = get<"backgroundColor">().getValue(data, getID<"backgroundColor">());
  borderColor_ = get<"borderColor">().getValue(data, getID<"borderColor">());
  transparent_ = get<"transparent">().getValue(data, getID<"transparent">());
}

void ZpPopupText::readBorderWidth() {
  int32_t const value = get<"borderWidth">().getValue(getNodeData(), getID<"borderWidth">());
  borderWidth_ = std::clamp<int32_t>(value, 0, kMaxBorderWidth);
  if (borderWidth_ != value)
    ZpLog::postWarn(0x80000564u, "PopupText borderWidth %d is outside 0 to %d; %d is used", value, kMaxBorderWidth,
                    borderWidth_);
}

void ZpPopupText::readPointSize() {
  int32_t const value = get<"pointSize">().getValue(getNodeData(), getID<"pointSize">());
  // 0 would ask for the outline cell; huge sizes make huge bitmaps.
  pointSize_ = std::clamp<int32_t>(value, kMinPointSize, kMaxPointSize);
  if (pointSize_ != value)
    ZpLog::postWarn(0x80000565u, "PopupText pointSize %d is outside %d to %d; %d is used", value, kMinPointSize,
                    kMaxPointSize, pointSize_);
}

// Joins the strings with line feeds and decodes them in one go, so the character limit covers the
// whole text, with each line feed counting as a character.
void ZpPopupText::buildText() {
  MFString& field = get<"string">();
  field.pullValues(getNodeData(), getID<"string">());
  std::string joined;
  for (int i = 0; i < field.getNum(); ++i) {
    if (i > 0) joined += '\n';
    joined += field.get1LocalValue(i).str();
  }
  // Two bytes per UTF-8 byte is the most that width 2 can produce, and the extra one takes the
  // decoder's closing zero.
  codes_.assign(2 * joined.size() + 1, 0);
  size_t bytes = 0;
  if (UTF8ToUCS2(joined.data(), joined.size(), codes_.data(), &bytes, 2) == 1)
    ZpLog::postWarn(0x80000560u, "Unable to convert some text characters.");
  size_t count = bytes / 2;
  if (count > kMaxCharacters) {
    ZpLog::postWarn(0x80000563u, "PopupText node draws at most %zu characters: %zu characters are left out",
                    kMaxCharacters, count - kMaxCharacters);
    count = kMaxCharacters;
  }
  // Drops the closing zero and anything past the limit, leaving exactly two bytes per character.
  codes_.resize(2 * count);
}

void ZpPopupText::computeFaceName() {
  MFString& family = get<"family">();
  family.pullValues(getNodeData(), getID<"family">());
  std::vector<VbString> names;
  for (int i = 0; i < family.getNum(); ++i) names.push_back(family.get1LocalValue(i));
  faceName_ = ZpFontStyle::faceNameFor(names, get<"style">().getValue(getNodeData(), getID<"style">()));
}

// The new font is made before the old one is released. If creation fails, the old font still goes
// and font_ becomes null, so the node never holds a deleted handle.
void ZpPopupText::createFont() {
  ZpWin32FontManager* const fonts = getFontManager();
  HFONT const font = fonts->createFont(faceName_.getString(), language_.getString(), pointSize_);
  if (font_ != nullptr) fonts->deleteFont(font_);
  font_ = font;
  if (font_ != nullptr) fonts->selectFont(font_);
}

void ZpPopupText::measure() {
  getFontManager()->measureText2D(font_, codes_.data(), getCharacterCount(), justify_, borderWidth_, &width_, &height_);
}

// The order matters: the font needs the face name, language and point size, and measuring needs
// the font, codes, justification and border width.
void ZpPopupText::initialize(ZpSceneManager* sceneManager) {
  readCopies();
  readBorderWidth();
  readPointSize();
  buildText();
  computeFaceName();
  createFont();
  measure();
  ZpNodeClass::initialize(sceneManager);
}

// Answers 1 when the field belongs to this node's own handling and a redraw was requested, 0
// otherwise. A change that can alter the box's extent has to end in measure(), or the anchor
// offsets would use the old size.
uint32_t ZpPopupText::eventInChanged(short index) {
  auto is = [index](unsigned short id) { return index == static_cast<short>(id); };
  if (is(getID<"string">())) {
    buildText();
    measure();
  } else if (is(getID<"textColor">()) || is(getID<"backgroundColor">()) || is(getID<"borderColor">()) ||
             is(getID<"transparent">())) {
    // Colours and transparency do not affect the extent, so nothing is measured again.
    readCopies();
  } else if (is(getID<"borderWidth">()) || is(getID<"justify">())) {
    // readCopies() is called here for justify; the border width comes from its own reader.
    readCopies();
    readBorderWidth();
    measure();
  } else if (is(getID<"family">()) || is(getID<"style">())) {
    computeFaceName();
    createFont();
    measure();
  } else if (is(getID<"pointSize">()) || is(getID<"language">())) {
    // The language is passed to the font's creation, so changing it needs a new font just as a new
    // point size does.
    readCopies();
    readPointSize();
    createFont();
    measure();
  } else if (!is(getID<"anchor">()) && !is(getID<"position">()) && !is(getID<"positionType">())) {
    return 0;
  }
  zpRequestRedraw(this);
  return 1;
}

// Finds the window pixel of the box's top left corner: first the position by its type, then the
// shift for the anchor. Answers false, leaving x and y unset, only when a projected position has
// no place on the window.
bool ZpPopupText::placeBox(ZpRenderer* renderer, int& x, int& y) {
  ZpNodeData* const data = getNodeData();
  ZptVec3f const p = get<"position">().getValue(data, getID<"position">());
  const VbString& type = get<"positionType">().getValue(data, getID<"positionType">());
  int const w = renderer->getWidth();
  int const h = renderer->getHeight();
  if (type == "VIEWPORT") {
    double const fx = std::clamp(static_cast<double>(p[0]), 0.0, 1.0);
    // The field's y runs upwards and the window's downwards, hence the flip: y = 0.25 in a window
    // 601 high gives 600 * 0.75 = 450.
    double const fy = 1.0 - std::clamp(static_cast<double>(p[1]), 0.0, 1.0);
    x = toPixel((w - 1) * fx);
    y = toPixel((h - 1) * fy);
  } else if (type == "SCREEN") {
    // std::clamp needs its upper bound no lower than its lower one, so a zero-sized window must
    // not give -1.
    x = std::clamp(toPixel(p[0]), 0, std::max(0, w - 1));
    y = std::clamp(toPixel(p[1]), 0, std::max(0, h - 1));
  } else {
    ZpCamera* const camera = renderer->getCamera();
    // Any other type is a point in the node's local space. It is multiplied as a row vector, so
    // the matrices apply from left to right and elements 12 to 15 hold the translation.
    ZptMatrix const m = renderer->getCurrentMatrix() * camera->getViewMatrix() * camera->getProjectionMatrix();
    double clip[4];
    for (int c = 0; c < 4; ++c)
      clip[c] = static_cast<double>(p[0]) * m[c] + static_cast<double>(p[1]) * m[4 + c] +
                static_cast<double>(p[2]) * m[8 + c] + m[12 + c];
    // Behind the viewer or at infinity: nowhere on the window.
    if (!(clip[3] > 0) || !std::isfinite(clip[0] / clip[3]) || !std::isfinite(clip[1] / clip[3])) return false;
    double const nx = clip[0] / clip[3];
    double const ny = clip[1] / clip[3];
    // Maps -1..1 to the pixel range: nx = 0.5 in a window 801 wide gives 200 + 400 = 600. The y
    // below is negated because window rows count downwards.
    x = toPixel((w - 1) * nx / 2 + (w - 1) / 2);
    y = toPixel((h - 1) / 2 - (h - 1) * ny / 2);
  }
  // The anchor names the point of the box that lands on the position. For a 100 x 40 box, "CENTER"
  // shifts by (-50, -20) and "SE" by (-100, -40); any name not listed leaves the top left corner
  // there.
  const VbString& anchor = get<"anchor">().getValue(data, getID<"anchor">());
  int dx = 0;
  int dy = 0;
  if (anchor == "CENTER") {
    dx = -width_ / 2;
    dy = -height_ / 2;
  } else if (anchor == "N") {
    dx = -width_ / 2;
  } else if (anchor == "S") {
    dx = -width_ / 2;
    dy = -height_;
  } else if (anchor == "E") {
    dx = -width_;
    dy = -height_ / 2;
  } else if (anchor == "W") {
    dy = -height_ / 2;
  } else if (anchor == "NE") {
    dx = -width_;
  } else if (anchor == "SW") {
    dy = -height_;
  } else if (anchor == "SE") {
    dx = -width_;
    dy = -height_;
  }
  // Adding in double avoids integer overflow, and the second clamp is needed because the shift can
  // leave the pixel range again.
  x = toPixel(static_cast<double>(x) + dx);
  y = toPixel(static_cast<double>(y) + dy);
  return true;
}

// Runs the drawing from the cached codes, font and colours, with only the placement worked out
// anew.
void ZpPopupText::postRenderTraverse() {
  ZpSceneManager* const manager = getSceneMgr();
  ZpRenderer* const renderer = manager != nullptr ? manager->getRenderer() : nullptr;
  ZpScene* const scene = manager != nullptr ? manager->getScene() : nullptr;
  // The node's own scene's window: another player's scene has its own.
  auto* view = scene != nullptr ? dynamic_cast<ZpWin32View*>(scene->getView()) : nullptr;
  HWND const window = view != nullptr ? view->getRenderWindow() : nullptr;
  // Without a renderer there is no size or camera for placing the box, and without a window there
  // is nothing to draw on.
  if (renderer == nullptr || window == nullptr) return;
  int x = 0;
  int y = 0;
  if (!placeBox(renderer, x, y)) return;
  getFontManager()->drawText2D(font_, codes_.data(), getCharacterCount(), justify_, backgroundColor_.getValue(),
                               borderColor_.getValue(), textColor_.getValue(), transparent_ ? 1 : 0, x, y,
                               borderWidth_, window);
}
