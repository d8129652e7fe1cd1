#pragma once

#include <vector>

#include "VbString.h"
#include "ZpNodeClass.h"

// The VRML FontStyle: at initialisation it turns family and style into a platform face
// name and keeps copies of the values that the text nodes and their font caches read.
class ZpFontStyle : public ZpNodeClass<ZpFontStyle, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0119, 0x4653, 0x80, 0x00, 0x5a, 0x70, 0x46, 0x6f, 0x6e, 0x74};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"family", ZpField::MFString, ZpField::Field, "[ \"SERIF\" ]"},
      {"horizontal", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"justify", ZpField::MFString, ZpField::Field, "[ \"BEGIN\" ]"},
      {"language", ZpField::SFString, ZpField::Field, "\"\""},
      {"leftToRight", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"size", ZpField::SFFloat, ZpField::Field, "1.0"},
      {"spacing", ZpField::SFFloat, ZpField::Field, "1.0"},
      {"style", ZpField::SFString, ZpField::Field, "\"PLAIN\""},
      {"topToBottom", ZpField::SFBool, ZpField::Field, "TRUE"},
  };

  ZpFontStyle(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  void initialize(ZpSceneManager* sceneManager) override;

  // The face of the first family string followed by the style's suffix; a style outside
  // the four is appended after a blank. An empty list stands for the serif face.
  static VbString faceNameFor(const std::vector<VbString>& family, const VbString& style);
  static const VbString& getDefaultFaceName();

  const VbString& getFaceName() const { return faceName_; }
  const VbString& getLanguage() const { return language_; }
  const VbString& getStyleText() const { return styleText_; }
  const std::vector<VbString>& getFamily() const { return family_; }
  const std::vector<VbString>& getJustify() const { return justify_; }
  int getFaceIndex() const { return faceIndex_; }
  int getStyleIndex() const { return styleIndex_; }
  float getSize() const { return size_; }
  float getSpacing() const { return spacing_; }
  bool isHorizontal() const { return horizontal_; }
  bool isLeftToRight() const { return leftToRight_; }
  bool isTopToBottom() const { return topToBottom_; }

private:
  VbString faceName_;
  VbString language_;
  VbString styleText_;
  std::vector<VbString> family_;
  std::vector<VbString> justify_;
  int faceIndex_ = 0;
  int styleIndex_ = 0;
  float size_ = 1.0f;
  float spacing_ = 1.0f;
  bool horizontal_ = true;
  bool leftToRight_ = true;
  bool topToBottom_ = true;
};

ZpNode* createZpFontStyle(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
