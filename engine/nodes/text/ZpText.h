#pragma once

#include <vector>

#include "ZpGeometryNode.h"
#include "ZpTextLayout.h"

class OutlineFontCache;
class ZpFontStyle;

// The VRML Text: lines of glyphs in the plane z = 0, laid out by its FontStyle and drawn
// glyph by glyph from a shared font cache. It builds no geometry of its own and takes no
// part in collision; a pick hits a glyph with primitive line + glyph x line count. Text
// whose glyphs would make more vertices than one geometry may is neither drawn nor picked.
class ZpText : public ZpNodeClass<ZpText, ZpGeometryNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x0120, 0x5458, 0x80, 0x00, 0x5a, 0x70, 0x54, 0x65, 0x78, 0x74};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"string", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"fontStyle", ZpField::SFNode, ZpField::ExposedField, "NULL"},
      {"length", ZpField::MFFloat, ZpField::ExposedField, "[]"},
      {"maxExtent", ZpField::SFFloat, ZpField::ExposedField, "0.0"},
  };
  // Characters drawn at most, over all strings of one node.
  static constexpr size_t kMaxCharacters = 100000;

  ZpText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpText() override;

  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void destroyKelCaches() override;

  void buildGeometry() override;
  void renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) override;
  void pickGeometry(ZpPickManager* manager) override;
  int32_t collideGeometry(ZpCollisionManager* manager) override;
  // Draws line i from the current model origin.
  virtual void draw(int lineIndex, ZpRenderer* renderer, ZpAppearance* appearance);

  const ZpTextLines& getLines() const { return lines_; }
  // Empty when no line is stretched or squeezed.
  const std::vector<float>& getExtraSpacing() const { return extra_; }
  // The extra gap between the characters of line i.
  float getGap(int i) const { return static_cast<size_t>(i) < extra_.size() ? extra_[static_cast<size_t>(i)] : 0.0f; }
  const ZpTextSettings& getSettings() const { return settings_; }
  float getMaxExtent() const { return maxExtent_; }
  OutlineFontCache* getFontCache() const { return cache_; }
  ZptVec2f getLineOrigin(int i);
  ZpBox2f getLineBox(int i);

protected:
  // The FontStyle in the fontStyle field; null for none or another node.
  ZpFontStyle* getFontStyle();

private:
  void setFontStyle();
  void setStrings();
  void readLengths();
  void readMaxExtent();
  void computeSpacing();
  void validateLineBoxes();
  // Whether the glyphs drawn at the scene's text quality stay within the vertex bound;
  // counted again after the text, its font or the quality changed.
  bool withinGlyphVertexLimit();

  OutlineFontCache* cache_ = nullptr;  // one reference
  std::vector<unsigned char> codes_;  // every line's, back to back
  ZpTextLines lines_;
  std::vector<float> extra_;
  ZpLineBoxes lineBoxes_;
  bool lineBoxesValid_ = false;
  std::vector<float> lengths_;
  float maxExtent_ = 0;
  ZpTextSettings settings_;
  int countedQuality_ = -1;  // the quality of the last count; -1 for none
  // The widest advance of any character, which places every line of vertical text; -1
  // until asked after the text or its font changed.
  float widest_ = -1;
  bool withinLimit_ = true;
};

ZpNode* createZpText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
