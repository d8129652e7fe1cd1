/*
 * Stands in for a drawing back-end: the factory hands out objects that draw nothing and write
 * their calls as text into one shared log. Most objects own a Recorder, which names them, counts
 * them as live and writes entries such as "light2.setRadius(100)". Face sets, arrays, bitmaps and
 * materials also keep some of what they are given, so that a test or a picker can read it back.
 * The objects refer back to the factory, which must therefore outlive them.
 */
#include "RecordingBackEnd.h"

#include <cstdio>

#include "KelBackground.h"
#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFog.h"
#include "KelLight.h"
#include "KelLineSet.h"
#include "KelPointSet.h"
#include "KelMaterial.h"
#include "KelNormals.h"
#include "KelPicker.h"
#include "KelTexCoords.h"
#include "KelTexture.h"

namespace viewtest {

namespace {

std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Here count is the number of floats, not of elements. A null pointer gives "null", while an empty
// list gives an empty string, so the log tells the two apart.
std::string floats(const float* values, int count)
{
  if (!values) return "null";
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + number(values[i]);
  return text;
}

// Null, zero and negative lengths all give an empty vector, so the range is never built from a bad
// pointer or length.
std::vector<int> copy(const int* values, int count)
{
  return values && count > 0 ? std::vector<int>(values, values + count) : std::vector<int>();
}

std::string ints(const int* values, int count)
{
  if (!values) return "null";
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
  return text;
}

// Logs under a name and keeps the factory's count of live objects.
class Recorder {
public:
  // The name is taken even while recording is off, so numbering does not depend on when the log
  // was switched on. The live count is kept per kind, not per name: "light" and "light2" both
  // count under "light".
  Recorder(RecordingBackEnd& backEnd, const std::string& kind)
      : mBackEnd(backEnd), mKind(kind), mName(backEnd.nameFor(kind))
  {
    ++mBackEnd.live[mKind];
  }
  // Runs as the owning object's members are destroyed, after that object's own destructor body.
  // Whatever the body releases is therefore logged before this entry.
  ~Recorder()
  {
    --mBackEnd.live[mKind];
    say("destroyed");
  }
  // The recording switch silences only the log; names and live counts go on.
  void say(const std::string& call)
  {
    if (mBackEnd.recording) mBackEnd.log.push_back(mName + "." + call);
  }

private:
  RecordingBackEnd& mBackEnd;
  std::string mKind;
  std::string mName;
};

// Only the setters, attach and detach are logged. The getters give fixed answers, so a value that
// was set cannot be read back from here.
class Fog : public KelFog {
public:
  explicit Fog(RecordingBackEnd& b) : r(b, "fog") {}
  void setType(int type) override { r.say("setType(" + std::to_string(type) + ")"); }
  void setVisibilityRange(float range) override { r.say("setVisibilityRange(" + number(range) + ")"); }
  void setColor(const float* rgb) override { r.say("setColor(" + floats(rgb, 3) + ")"); }
  void attach(KelView*) override { r.say("attach(view)"); }
  void detach(KelView*) override { r.say("detach(view)"); }
  void refresh() override {}
  bool takeActive() override { return false; }
  int getType() override { return 0; }
  float getRange() override { return 0; }
  const float* getColor() override { return nullptr; }
  bool isDirty() override { return false; }
  bool isActive() override { return false; }
  Recorder r;
};

class Light : public KelLight {
public:
  explicit Light(RecordingBackEnd& b) : r(b, "light") {}
  void setType(int type) override { r.say("setType(" + std::to_string(type) + ")"); }
  void setIntensity(float value) override { r.say("setIntensity(" + number(value) + ")"); }
  void setColor(const float* rgb) override { r.say("setColor(" + floats(rgb, 3) + ")"); }
  void setDirection(const float* xyz) override { r.say("setDirection(" + floats(xyz, 3) + ")"); }
  void setLocation(const float* xyz) override { r.say("setLocation(" + floats(xyz, 3) + ")"); }
  void setCutOffAngle(float radians) override { r.say("setCutOffAngle(" + number(radians) + ")"); }
  void setRadius(float value) override { r.say("setRadius(" + number(value) + ")"); }
  void setAmbientIntensity(float value) override { r.say("setAmbientIntensity(" + number(value) + ")"); }
  void setBeamWidth(float radians) override { r.say("setBeamWidth(" + number(radians) + ")"); }
  void setAttenuation(const float* terms) override { r.say("setAttenuation(" + floats(terms, 3) + ")"); }
  void enable(KelView*) override { r.say("enable(view)"); }
  void disable(KelView*) override { r.say("disable(view)"); }
  Recorder r;
};

// Matrices and added face sets are logged by call name alone, so a test can check that they came
// and in what order, but not what they held.
class Background : public KelBackground {
public:
  explicit Background(RecordingBackEnd& b) : r(b, "background") {}
  void reset(float nearDistance, float farDistance) override
  {
    r.say("reset(" + number(nearDistance) + ", " + number(farDistance) + ")");
  }
  void setColor(const float* rgb) override { r.say("setColor(" + floats(rgb, 3) + ")"); }
  void setMatrix(const float*) override { r.say("setMatrix()"); }
  void setAffineMatrix(const float*) override { r.say("setAffineMatrix()"); }
  void addFaceSet(KelFaceSet*, KelMaterial*) override { r.say("addFaceSet()"); }
  bool unsupportedBackgroundQuery(int, int) override { return false; }
  void render(KelView*) override { r.say("render(view)"); }
  Recorder r;
};

class Texture : public KelTexture {
public:
  explicit Texture(RecordingBackEnd& b) : r(b, "texture") {}
  bool setImage(const KelTextureImage& image) override
  {
    // For example, a 2 by 2 image with 8 bytes per row, format 1 and threshold 0 gives
    // "setImage(2x2, row 8, format 1, 0, pixels)". The last word becomes "null" when the image has
    // no data.
    r.say("setImage(" + std::to_string(image.width) + "x" + std::to_string(image.height) + ", row " +
          std::to_string(image.bytesPerRow) + ", format " + std::to_string(image.format) + ", " +
          std::to_string(image.alphaThreshold) + (image.data ? ", pixels)" : ", null)"));
    // Accepted in every case, even without pixels, so the caller's failure path is not reached
    // through this call.
    return true;
  }
  void setOwner(KelTextureOwner*) override {}
  void markForReload() override {}
  void setRepeat(uint8_t s, uint8_t t) override
  {
    // std::to_string promotes the uint8_t values to int, so they appear as digits and not as
    // characters.
    r.say("setRepeat(" + std::to_string(s) + ", " + std::to_string(t) + ")");
  }
  // With createEmpty and lock both refusing, no writable pixels are ever handed out here; setImage
  // is the call that takes an image.
  bool createEmpty(const KelTextureImage&) override { return false; }
  bool lock(uint8_t**) override { return false; }
  bool unlock() override { return false; }
  int unsupportedTextureQuery(int, int) override { return 0; }
  void bind(KelView*) override {}
  Recorder r;
};

// One body for the four kinds of vertex array. The width is the number of floats in one element,
// fixed by the factory: 2 for texture coordinates, 3 for the others.
template <class Base>
class Array : public Base {
public:
  Array(RecordingBackEnd& b, const char* kind, int width) : r(b, kind), mWidth(width) {}
  void setData(const float* values, int count) override
  {
    // Counts are in elements, and a null pointer or a count below one is stored as zero. Four
    // coordinates of width 3 copy 12 floats; a zero count copies an empty range, which is also
    // valid for a null pointer.
    mCount = values && count > 0 ? count : 0;
    mValues.assign(values, values + static_cast<size_t>(mCount) * mWidth);
    // The log shows the count as it was passed, not the corrected one: null values with a count of
    // 4 give "setData(4: null)".
    r.say("setData(" + std::to_string(count) + ": " + floats(values, count * mWidth) + ")");
  }
  int getCount() const override { return mCount; }
  // A copy: callers may reuse what they gave.
  const float* getData() const override { return mCount ? mValues.data() : nullptr; }
  int getWidth() const override { return mWidth; }
  Recorder r;

private:
  int mWidth;
  int mCount = 0;
  std::vector<float> mValues;
};

// Holds a reference to each array it is given and a copy of each index list, as a real
// face set does.
class FaceSet : public RecordingFaceSet {
public:
  explicit FaceSet(RecordingBackEnd& b) : r(b, "faceset") {}
  // Passing null gives back the reference held on each array. This happens before r is destroyed,
  // so an array that goes away with its last reference logs "destroyed" ahead of the face set.
  ~FaceSet() override
  {
    kelHold(coordinates, static_cast<KelCoordinates*>(nullptr));
    kelHold(normals, static_cast<KelNormals*>(nullptr));
    kelHold(texCoords, static_cast<KelTexCoords*>(nullptr));
    kelHold(colors, static_cast<KelColors*>(nullptr));
  }
  void faceSetReserved1() override { r.say("faceSetReserved1()"); }
  // Keeps the loan and, for tests to read, a copy of what it lends now.
  void shareIndex(int kind, std::shared_ptr<const KelIndexLoan> loan) override
  {
    // Both tables and the loans are indexed by kind, so their order must stay the same: 0
    // coordinates, 1 normals, 2 colours, 3 texture coordinates.
    static char const* const names[] = {"coordIndex", "normalIndex", "colorIndex", "texCoordIndex"};
    std::vector<int>* const lists[] = {&coordIndex, &normalIndex, &colorIndex, &texCoordIndex};
    // A kind outside 0 to 3 is dropped without a log entry.
    if (kind < 0 || kind > 3) return;
    // A null loan clears the copy and logs "null"; a loan that lends no values also clears it but
    // does not log "null".
    std::span<int const> const values = loan ? loan->values() : std::span<int const>();
    *lists[kind] = std::vector<int>(values.begin(), values.end());
    // Holding the shared pointer keeps the loan object alive until another loan or a plain index
    // list of the same kind takes its place.
    loans[kind] = loan;
    r.say(std::string("shareIndex(") + names[kind] + ", " +
          (loan ? ints(values.data(), static_cast<int>(values.size())) : "null") + ")");
  }
  void faceSetReserved3() override {}
  void setCoordinates(KelCoordinates* c) override
  {
    // The array is held, but the log says only "object" or "null". A test that cares which array
    // it was must compare the pointer.
    kelHold(coordinates, c);
    r.say(std::string("setCoordinates(") + (c ? "object" : "null") + ")");
  }
  void setCoordIndex(const int* list, int length) override
  {
    coordIndex = copy(list, length);
    // A list given directly replaces a shared one, so the loan of this kind is let go. The other
    // three index setters do the same for their own kind.
    loans[kCoordIndex].reset();
    r.say("setCoordIndex(" + ints(list, length) + ")");
  }
  void setTexCoords(KelTexCoords* t) override
  {
    kelHold(texCoords, t);
    r.say(std::string("setTexCoords(") + (t ? "object" : "null") + ")");
  }
  void setTexCoordIndex(const int* list, int length) override
  {
    texCoordIndex = copy(list, length);
    loans[kTexCoordIndex].reset();
    r.say("setTexCoordIndex(" + ints(list, length) + ")");
  }
  void setNormals(KelNormals* n) override
  {
    kelHold(normals, n);
    r.say(std::string("setNormals(") + (n ? "object" : "null") + ")");
  }
  void setNormalIndex(const int* list, int length) override
  {
    normalIndex = copy(list, length);
    loans[kNormalIndex].reset();
    r.say("setNormalIndex(" + ints(list, length) + ")");
  }
  void setColors(KelColors* c) override
  {
    kelHold(colors, c);
    r.say(std::string("setColors(") + (c ? "object" : "null") + ")");
  }
  void setColorIndex(const int* list, int length) override
  {
    colorIndex = copy(list, length);
    loans[kColorIndex].reset();
    r.say("setColorIndex(" + ints(list, length) + ")");
  }
  void setFlags(int value, int mask) override
  {
    // Only the bits in mask change, and bits of value outside it are ignored. With flags 5, value
    // 2 and mask 3, the kept part is 4 and the new part is 2, giving 6. The log has the raw value
    // and mask, not the result.
    flags = (flags & ~mask) | (value & mask);
    r.say("setFlags(" + std::to_string(value) + ", " + std::to_string(mask) + ")");
  }
  void setCreaseAngle(float radians) override
  {
    creaseAngle = radians;
    r.say("setCreaseAngle(" + number(radians) + ")");
  }
  void render(KelView*) override { r.say("render(view)"); }
  // Never reports a collision and leaves the output pointers unwritten.
  bool collide(KelView*, int, float*, float*, float*) override { return false; }
  void faceSetReserved4() override {}
  void faceSetReserved5() override {}
  void faceSetReserved6() override {}
  Recorder r;
};

// Holds its texture and remembers the lighting value, since getTexture and getLighting answer with
// them. The other getters return constants: black colours, zero shininess and an alpha of 1,
// whatever the setters were given.
class Material : public KelMaterial {
public:
  explicit Material(RecordingBackEnd& b) : r(b, "material") {}
  // Lets the texture go before the material's own "destroyed" entry is written.
  ~Material() override { kelHold(mTexture, static_cast<KelTexture*>(nullptr)); }
  void setTexture(KelTexture* texture) override
  {
    kelHold(mTexture, texture);
    r.say(std::string("setTexture(") + (texture ? "object" : "null") + ")");
  }
  void setAmbientIntensity(float value) override { r.say("setAmbientIntensity(" + number(value) + ")"); }
  void setDiffuseColor(const float* rgb) override { r.say("setDiffuseColor(" + floats(rgb, 3) + ")"); }
  void setSpecularColor(const float* rgb) override { r.say("setSpecularColor(" + floats(rgb, 3) + ")"); }
  void setEmissiveColor(const float* rgb) override { r.say("setEmissiveColor(" + floats(rgb, 3) + ")"); }
  void setShininess(float value) override { r.say("setShininess(" + number(value) + ")"); }
  void setTransparency(float value) override { r.say("setTransparency(" + number(value) + ")"); }
  // Logged only: the held texture and the lighting value stay as they were.
  void resetDefaults() override { r.say("resetDefaults()"); }
  bool unsupportedMaterialQuery(int) override { return false; }
  void setLighting(int value) override
  {
    mLighting = value;
    r.say("setLighting(" + std::to_string(value) + ")");
  }
  int getKey(uint8_t, uint8_t) override { return 0; }
  int getStateMask(uint8_t, uint8_t) override { return 0; }
  void setAmbientColor(const float* rgb) override { r.say("setAmbientColor(" + floats(rgb, 3) + ")"); }
  int getLighting() override { return mLighting; }
  KelTexture* getTexture() override { return mTexture; }
  void apply(KelView*, int, int) override {}
  const float* getAppliedAmbient() override { return mZero; }
  float getAmbientIntensity() override { return 0; }
  const float* getAppliedDiffuse() override { return mZero; }
  const float* getSpecularColor() override { return mZero; }
  const float* getEmissiveColor() override { return mZero; }
  const float* getUnlitColor() override { return mZero; }
  float getShininess() override { return 0; }
  float getAlpha() override { return 1; }
  void bindTexture(KelView*) override {}
  void updateDrawable() override {}
  Recorder r;

private:
  KelTexture* mTexture = nullptr;
  // What getLighting answers until setLighting is called.
  int mLighting = 1;
  float mZero[4] = {0, 0, 0, 0};
};

// Logs calls and keeps nothing. Unlike FaceSet, it takes no reference to the coordinates or
// colours and no copy of the index list, so a test can check it only through the log.
class LineSet : public KelLineSet {
public:
  explicit LineSet(RecordingBackEnd& b) : r(b, "lineset") {}
  void lineSetReserved1() override {}
  void setCoordIndex(const int* list, int length) override { r.say("setCoordIndex(" + ints(list, length) + ")"); }
  void setCoordinates(KelCoordinates* c) override { r.say(std::string("setCoordinates(") + (c ? "object" : "null") + ")"); }
  void setColors(KelColors* c) override { r.say(std::string("setColors(") + (c ? "object" : "null") + ")"); }
  void setColorIndex(const int* list, int length) override { r.say("setColorIndex(" + ints(list, length) + ")"); }
  void setFlags(int value, int mask) override
  {
    r.say("setFlags(" + std::to_string(value) + ", " + std::to_string(mask) + ")");
  }
  void render(KelView*) override { r.say("render(view)"); }
  Recorder r;
};

// As with the line set, arrays are only noted as "object" or "null" and are not held.
class PointSet : public KelPointSet {
public:
  explicit PointSet(RecordingBackEnd& b) : r(b, "pointset") {}
  void clear() override { r.say("clear()"); }
  void setCoordinates(KelCoordinates* c) override { r.say(std::string("setCoordinates(") + (c ? "object" : "null") + ")"); }
  void setColors(KelColors* c) override { r.say(std::string("setColors(") + (c ? "object" : "null") + ")"); }
  void render(KelView*) override { r.say("render(view)"); }
  Recorder r;
};

// Hits are whatever the test's pickHits answers, at the distance asked.
class Picker : public KelPicker {
public:
  explicit Picker(RecordingBackEnd& b) : r(b, "picker"), mBackEnd(b) {}
  bool intersect(KelFaceSet* faceSet, const float*, const float*, float*) override
  {
    // The cast is unchecked and relies on the face set having come from this factory, whose face
    // sets all derive from RecordingFaceSet.
    auto* recorded = static_cast<RecordingFaceSet*>(faceSet);
    r.say("intersect(" + ints(recorded->coordIndex.data(), static_cast<int>(recorded->coordIndex.size())) + ")");
    // pickHits is tested again here because it is read through the factory at each call, and a
    // test may have emptied it since the picker was made. The distance argument is left unwritten.
    return mBackEnd.pickHits && mBackEnd.pickHits(*recorded);
  }
  bool getHitDetails(float*, float*) override { return false; }
  void reset() override {}
  Recorder r;

private:
  RecordingBackEnd& mBackEnd;
};

class Bitmap : public RecordingBitmap {
public:
  explicit Bitmap(RecordingBackEnd& b) : r(b, "bitmap") {}
  void setImage(const uint8_t* image, int w, int h) override
  {
    // A null image or a size below one makes both width and height zero, so the copy below is
    // empty. Otherwise four bytes are kept per pixel: a 2 by 2 image copies 16 bytes. The log
    // still shows the size that was asked for.
    width = image && w > 0 && h > 0 ? w : 0;
    height = width ? h : 0;
    pixels.assign(image, image + static_cast<size_t>(width) * height * 4);
    r.say("setImage(" + std::to_string(w) + "x" + std::to_string(h) + ")");
  }
  void setSizeStep(int step) override { r.say("setSizeStep(" + std::to_string(step) + ")"); }
  void setValue(int value) override { r.say("setValue(" + std::to_string(value) + ")"); }
  void setOffsets(float x, float y, float w, float h) override
  {
    r.say("setOffsets(" + number(x) + ", " + number(y) + ", " + number(w) + ", " + number(h) + ")");
  }
  void draw(KelView*) override { r.say("draw(view)"); }
  Recorder r;
};

// A view that also answers init as the test asks.
class View : public RecordingKelView {
public:
  // The base class is given the address of the log itself, and there is no Recorder, so this class
  // adds views to neither the names nor the live counts.
  View(RecordingBackEnd& b, int initResult) : RecordingKelView(&b.log), mInit(initResult) {}
  int init(KelWindowHandle window, int flag, int allowHardware) override
  {
    // The base call is made for its effects and its result is dropped; the caller gets the answer
    // the test chose, which may be a failure.
    RecordingKelView::init(window, flag, allowHardware);
    return mInit;
  }

private:
  int mInit;
};

}  // namespace

RecordingBackEnd::RecordingBackEnd() = default;
RecordingBackEnd::~RecordingBackEnd() = default;

// The first object of a kind has the bare name and later ones a number: "light", "light2",
// "light3". The count is not lowered when an object is destroyed, so a name is not used twice.
std::string RecordingBackEnd::nameFor(const std::string& kind)
{
  int n = ++mMade[kind];
  return n == 1 ? kind : kind + std::to_string(n);
}

std::vector<std::string> RecordingBackEnd::entries(const std::string& prefix) const
{
  std::vector<std::string> found;
  for (const std::string& entry : log)
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  return found;
}

// Null means the type cannot be made: it was listed as refused, it is unknown, or it is a picker
// without pickHits. Refusals are checked first, so a refused type uses up no name and leaves no
// trace in the log.
KelObject* RecordingBackEnd::create(int typeId)
{
  for (int type : refused)
    if (type == typeId) return nullptr;
  switch (static_cast<KelObjectType>(typeId)) {
  case KelObjectType::View: {
    // The init answer is copied into the view now; changing viewInitResult later affects only
    // views made afterwards.
    auto* view = new View(*this, viewInitResult);
    // Kept in order of creation, so a test can reach a view that the code under test asked for.
    views.push_back(view);
    return view;
  }
  case KelObjectType::Fog: return new Fog(*this);
  case KelObjectType::Light: return new Light(*this);
  case KelObjectType::Background: return new Background(*this);
  case KelObjectType::Texture: return new Texture(*this);
  case KelObjectType::Material: return new Material(*this);
  // The last argument is the width that setData multiplies by, so it must match the number of
  // floats callers pass for each element.
  case KelObjectType::Normals: return new Array<KelNormals>(*this, "normals", 3);
  case KelObjectType::Coordinates: return new Array<KelCoordinates>(*this, "coordinates", 3);
  case KelObjectType::TexCoords: return new Array<KelTexCoords>(*this, "texcoords", 2);
  case KelObjectType::Colors: return new Array<KelColors>(*this, "colors", 3);
  // A test that sets no pickHits gets no picker at all, which lets it exercise callers with a
  // back-end that cannot pick.
  case KelObjectType::Picker: return pickHits ? new Picker(*this) : nullptr;
  case KelObjectType::FaceSet: return new FaceSet(*this);
  case KelObjectType::Bitmap: return new Bitmap(*this);
  case KelObjectType::LineSet: return new LineSet(*this);
  case KelObjectType::PointSet: return new PointSet(*this);
  default: return nullptr;
  }
}

}  // namespace viewtest
