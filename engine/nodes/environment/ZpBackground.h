#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "VbString.h"
#include "ZpBackgroundBands.h"
#include "ZpBackgroundSetUp.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpFieldWarnings.h"
#include "ZptMatrix.h"

class KelBackground;
class KelFaceSet;
class MFColor;
class MFFloat;
class ZpBackgroundFace;

// The sky and ground of a world: colour bands on a unit sphere and up to six images on a
// box around the viewer, in one back-end background object that turns with the camera and
// never moves with it. Only the bound Background is drawn. The sky and the ground draw at
// most kMaxBandColours colours each, so that no field's length makes the sphere costly.
class ZpBackground : public ZpNodeClass<ZpBackground, ZpBindableNode>, public ZpBackgroundSetUp {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0115, 0x4247, 0x80, 0x00, 0x5a, 0x70, 0x42, 0x61, 0x63, 0x6b};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"groundAngle", ZpField::MFFloat, ZpField::ExposedField, "[]"},
      {"groundColor", ZpField::MFColor, ZpField::ExposedField, "[]"},
      {"backUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"bottomUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"frontUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"leftUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"rightUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"topUrl", ZpField::MFString, ZpField::ExposedField, "[]"},
      {"skyAngle", ZpField::MFFloat, ZpField::ExposedField, "[]"},
      {"skyColor", ZpField::MFColor, ZpField::ExposedField, "[ 0 0 0 ]"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kBackground;
  static constexpr uint32_t kBoundKid = 8;
  static constexpr int kFaces = 6;
  // The sky's and the ground's colours drawn at most, each: 32 triangles a colour.
  static constexpr int32_t kMaxBandColours = 256;

  ZpBackground(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpBackground() override;

  int getKindIndex() const override { return kindIndex; }
  int bind(int reason) override;
  void unbind(int reason) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  uint32_t getKidType() const override { return kidType_; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;
  void destroyKelCaches() override;

  KelBackground* prepareKelBackground(ZpRenderer* renderer) override;

  // The url list of a face, in face order front, bottom, back, left, right, top.
  std::vector<VbString> getFaceUrls(int32_t faceNumber);
  void countFaceTextures();
  // A face's content changed: the background object is filled again at the next frame.
  void contentChanged() { contentBuilt_ = 0; }
  // Render objects are being made for the renderer's back-end view.
  void useViewOf(ZpRenderer* renderer);

  ZpBackgroundBands const& getBands() const { return bands_; }
  bool hasSkySphere() const { return skySphere_ != nullptr; }
  ZptMatrix const& getOrientation() const { return orientation_; }
  ZpBackgroundFace* getFace(int32_t faceNumber) const { return faces_[static_cast<size_t>(faceNumber)].get(); }

private:
  void computeBands();
  // -1 when the bands draw every colour of a field; else, once with a warning, how many
  // would be drawn with their angles, of which kMaxBandColours are.
  int32_t bandColoursDrawn(char const* colourField, int colourIndex, int32_t colours, int32_t angles);
  // The colours and angles the bands are computed from, given bandColoursDrawn's answer.
  static void pickBands(MFColor& colourField, MFFloat& angleField, int32_t used, std::vector<VbColor>& colours,
                        std::vector<float>& angles);
  // Angles VRML forbids (outside 0 to largest, or not increasing) are told once per field.
  void checkAngles(char const* field, int index, std::vector<float> const& angles, float largest);
  void updateKelBackground(ZpRenderer* renderer);
  void buildSkySphere(ZpRenderer* renderer);
  void addFaceSets(ZpRenderer* renderer);
  void place(ZpRenderer* renderer);
  void giveRenderer(ZpRenderer* renderer);
  void fail();
  void forgetBands();
  void releaseAll();

  ZpFieldWarnings angleWarnings_;
  ZpFieldWarnings bandWarnings_;
  int32_t anyTranslucent_ = 0;
  int32_t sphereBuilt_ = 0;
  int32_t placed_ = 0;
  int32_t failed_ = 0;
  int32_t contentBuilt_ = 0;
  int32_t texturedFaces_ = 0;
  bool bandsComputed_ = false;
  uint32_t kidType_ = 0;
  ZpBackgroundBands bands_;
  ZptMatrix orientation_;
  std::array<std::unique_ptr<ZpBackgroundFace>, kFaces> faces_;
  ZpBackgroundBands::Mesh mesh_;
  KelBackground* background_ = nullptr;
  KelFaceSet* skySphere_ = nullptr;
  bool hasView_ = false;
  uint32_t viewSerial_ = 0;
};
