#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KelBitmap.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelIndexLoan.h"
#include "RecordingKelView.h"

class KelColors;
class KelCoordinates;
class KelNormals;
class KelTexCoords;

namespace viewtest {

// The face sets of the recording back-end: what they were last given, for tests to read.
class RecordingFaceSet : public KelFaceSet {
public:
  KelCoordinates* coordinates = nullptr;
  KelNormals* normals = nullptr;
  KelTexCoords* texCoords = nullptr;
  KelColors* colors = nullptr;
  std::vector<int> coordIndex;
  std::vector<int> normalIndex;
  std::vector<int> texCoordIndex;
  std::vector<int> colorIndex;
  // The loans of shareIndex by kind (KelFaceSet::kCoordIndex...); a set call drops its kind's.
  std::shared_ptr<const KelIndexLoan> loans[4];
  int flags = 0;
  float creaseAngle = 0;
};

// The bitmaps of the recording back-end: the last image they were given.
class RecordingBitmap : public KelBitmap {
public:
  std::vector<uint8_t> pixels;  // RGBA rows
  int width = 0;
  int height = 0;
};

// A render back-end whose objects write every call, in order, into one log as
// "<kind>.<call>(arguments)" ("fog.setType(0)", "light3.enable(view)"); each object's
// destruction is logged as "<kind>.destroyed". Kinds are numbered from the second object
// of a type on ("light", "light2", ...), so tests can follow one object.
class RecordingBackEnd : public KelFactory {
public:
  RecordingBackEnd();
  ~RecordingBackEnd();

  std::vector<std::string> log;
  // Off, objects write nothing down.
  bool recording = true;
  // Entries of the log that start with prefix, in order.
  std::vector<std::string> entries(const std::string& prefix) const;
  // Objects of this type id are not made (create answers null).
  std::vector<int> refused;
  // What the next view's init answers.
  int viewInitResult = 0;
  // The views made, in order (owned by whoever holds them).
  std::vector<RecordingKelView*> views;
  // Live objects by kind.
  std::map<std::string, int> live;
  // While set, the back-end makes pickers; each intersect is logged with the face set's
  // coordinate index list and answers what this says of the face set.
  std::function<bool(const RecordingFaceSet&)> pickHits;

  KelObject* create(int typeId) override;
  bool isSupported(int) override { return true; }
  uint32_t getVersion() override { return 0x160001u; }
  bool isCompatible(uint32_t) override { return true; }
  bool isWorkable() override { return true; }
  const char* getName() override { return "recording"; }
  const char* getDescription() override { return "recording back-end"; }
  int reserved(int value) override { return value; }

  // The name the next object of a kind gets.
  std::string nameFor(const std::string& kind);

private:
  std::map<std::string, int> mMade;
};

}  // namespace viewtest
