#pragma once

#include <vector>

#include "VbColor.h"
#include "VbString.h"
#include "ZpNodeClass.h"
#include "ZsWin32Types.h"

class ZpRenderer;

// A 2D text box (background, border, coloured text in a platform font) drawn onto the
// render window after each frame, at a point given in local coordinates, viewport
// fractions or window pixels, anchored by a compass point.
class ZpPopupText : public ZpNodeClass<ZpPopupText, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0122, 0x5054, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x54, 0x78, 0x74};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"position", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"string", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"textColor", ZpField::SFColor, ZpField::ExposedField, "1 1 1"},
      {"backgroundColor", ZpField::SFColor, ZpField::ExposedField, "0 0 0"},
      {"borderColor", ZpField::SFColor, ZpField::ExposedField, "1 1 1"},
      {"borderWidth", ZpField::SFInt32, ZpField::ExposedField, "1"},
      {"family", ZpField::MFString, ZpField::ExposedField, "[ \"SERIF\" ]"},
      {"style", ZpField::SFString, ZpField::ExposedField, "\"PLAIN\""},
      {"anchor", ZpField::SFString, ZpField::ExposedField, "\"CENTER\""},
      {"justify", ZpField::SFString, ZpField::ExposedField, "\"LEFT\""},
      {"pointSize", ZpField::SFInt32, ZpField::ExposedField, "12"},
      {"transparent", ZpField::SFBool, ZpField::ExposedField, "FALSE"},
      {"language", ZpField::SFString, ZpField::ExposedField, "\"\""},
      {"positionType", ZpField::SFString, ZpField::ExposedField, "\"LOCAL\""},
  };
  static constexpr int kMinPointSize = 1;
  static constexpr int kMaxPointSize = 512;
  static constexpr int kMaxBorderWidth = 100;
  static constexpr size_t kMaxCharacters = 100000;

  ZpPopupText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpPopupText() override;

  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void renderTraverse(ZpRenderer*) override {}
  void postRenderTraverse() override;

  // The box's top-left corner in window pixels for the renderer's current matrix and
  // viewport; false when the point cannot be shown (behind the viewer).
  bool placeBox(ZpRenderer* renderer, int& x, int& y);

  int getBoxWidth() const { return width_; }
  int getBoxHeight() const { return height_; }
  int getBorderWidth() const { return borderWidth_; }
  int getPointSize() const { return pointSize_; }
  int getCharacterCount() const { return static_cast<int>(codes_.size() / 2); }
  const VbString& getFaceName() const { return faceName_; }

private:
  void readCopies();
  void readBorderWidth();
  void readPointSize();
  void buildText();
  void computeFaceName();
  void createFont();
  void measure();

  int width_ = 0;
  int height_ = 0;
  VbString faceName_;
  HFONT font_ = nullptr;  // ours
  std::vector<unsigned char> codes_;
  VbString language_;
  VbString justify_;
  VbColor textColor_;
  VbColor backgroundColor_;
  VbColor borderColor_;
  int borderWidth_ = 1;
  int pointSize_ = 12;
  bool transparent_ = false;
};

ZpNode* createZpPopupText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
