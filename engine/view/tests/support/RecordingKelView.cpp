/*
 * Stands in for a drawing view by turning the calls it receives into text and drawing nothing. A
 * logged call formats its arguments with the small helpers below and hands the line to record,
 * which appends it to calls and, if a shared log was given, to that log too. Return values are
 * fixed or come from public fields that a test sets beforehand. Only a little state carries over
 * between calls: the last model matrix, the last material and the number of lights handed out. The
 * queries for light count, info strings, capabilities and texture limits leave no entry, so asking
 * them does not disturb an expected call sequence.
 */
#include "RecordingKelView.h"

#include <cstdio>
#include <cstring>

namespace viewtest {

namespace {
// Six significant digits without trailing zeros, so 1.0f reads "1" and 0.1f reads "0.1" although
// its widened value is slightly larger. Expected texts in tests depend on this form.
std::string number(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}
// Addresses differ from run to run, so only null or not null is written; two different objects
// give the same text.
std::string pointer(const void* p) { return p ? "object" : "null"; }
}  // namespace

// A plain text prefix: "setMaterial" also finds "setMaterialFlags(1)", while "setMaterial(" finds
// just the one call. An empty prefix matches every entry, and a call shorter than the prefix
// simply does not match.
std::vector<std::string> RecordingKelView::callsTo(const std::string& prefix) const
{
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  return found;
}

// Reads sixteen floats in memory order, so a non-null pointer must reach that many. The identity
// gives "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1".
std::string RecordingKelView::matrixText(const float* matrix)
{
  if (!matrix) return "null";
  std::string text;
  for (int i = 0; i < 16; ++i) text += (i ? " " : "") + number(matrix[i]);
  return text;
}

// The window handle is left out of the entry. The call is logged before initResult is returned, so
// an init that a test makes fail still shows up.
int RecordingKelView::init(KelWindowHandle, int flag, int allowHardware)
{
  record("init(" + std::to_string(flag) + ", " + std::to_string(allowHardware) + ")");
  return initResult;
}

int RecordingKelView::setViewport(int width, int height, int x, int y)
{
  record("setViewport(" + std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(x) + ", " +
         std::to_string(y) + ")");
  return 0;
}

int RecordingKelView::getMaxLights() { return maxLights; }

// With hasInfoStrings off the result is still 0 and the outputs stay untouched, so the caller sees
// whatever it had put there. The strings are literals and stay valid after the view is gone.
int RecordingKelView::getInfoStrings(const char** description, const char** name, const char** detail)
{
  if (!hasInfoStrings) return 0;
  if (description) *description = "recording view";
  if (name) *name = "Recording";
  if (detail) *detail = "";
  return 0;
}

bool RecordingKelView::repaint() { return true; }
int RecordingKelView::paletteChanged(KelWindowHandle) { return 0; }
int RecordingKelView::queryNewPalette() { return 0; }
void RecordingKelView::realizePalette() {}
void RecordingKelView::setBackground(KelBackground* background) { record("setBackground(" + pointer(background) + ")"); }
void RecordingKelView::setNearDistance(float distance) { record("setNearDistance(" + number(distance) + ")"); }
void RecordingKelView::setFarDistance(float distance) { record("setFarDistance(" + number(distance) + ")"); }

// The copy is what getModelMatrix and updateProjection both point to, so it must outlive the
// caller's array. A null matrix is logged as "null" and leaves the previous one in force.
bool RecordingKelView::setMatrix(const float* matrix)
{
  if (matrix) std::memcpy(mModel, matrix, sizeof mModel);
  record("setMatrix(" + matrixText(matrix) + ")");
  return true;
}

// Logs only that the call happened; mModel keeps the matrix of the last setMatrix.
bool RecordingKelView::setAffineMatrix(const float*)
{
  record("setAffineMatrix()");
  return true;
}

void RecordingKelView::setViewMatrix(const float* matrix) { record("setViewMatrix(" + matrixText(matrix) + ")"); }
void RecordingKelView::adjustViewMatrix(const float* matrix) { record("adjustViewMatrix(" + matrixText(matrix) + ")"); }
void RecordingKelView::setFieldOfView(float value) { record("setFieldOfView(" + number(value) + ")"); }
void RecordingKelView::setRasterPosition(float x, float y) { record("setRasterPosition(" + number(x) + ", " + number(y) + ")"); }
void RecordingKelView::startRender() { record("startRender()"); }
void RecordingKelView::endBackground() { record("endBackground()"); }

bool RecordingKelView::finishRender()
{
  record("finishRender()");
  return true;
}

bool RecordingKelView::setColorDepth(int depth)
{
  record("setColorDepth(" + std::to_string(depth) + ")");
  return true;
}

// The std::string around the literal is needed because two plain character pointers cannot be
// added.
void RecordingKelView::setTransparencyPass(bool on) { record(std::string("setTransparencyPass(") + (on ? "1" : "0") + ")"); }

bool RecordingKelView::setModes(uint32_t value, uint32_t mask)
{
  record("setModes(" + std::to_string(value) + ", " + std::to_string(mask) + ")");
  return true;
}

// The log says only "object" or "null"; the stored pointer lets a test check which material it
// was.
void RecordingKelView::setMaterial(KelMaterial* given)
{
  material = given;
  record("setMaterial(" + pointer(given) + ")");
}

// A texture transform is six floats here, not sixteen, so matrixText would read past its end.
void RecordingKelView::setTextureTransform(const float* transform)
{
  std::string text = "setTextureTransform(";
  if (!transform) {
    text += "null";
  } else {
    for (int i = 0; i < 6; ++i) text += (i ? " " : "") + number(transform[i]);
  }
  record(text + ")");
}

bool RecordingKelView::getCapability(int id) { return id == 6 && nonSquareTextures; }

bool RecordingKelView::setDepthTest(bool on)
{
  record(std::string("setDepthTest(") + (on ? "1" : "0") + ")");
  return true;
}

void RecordingKelView::setErrorCallback(KelErrorCallback* callback) { record("setErrorCallback(" + pointer(callback) + ")"); }

// Each output may be null and is then skipped.
void RecordingKelView::getTextureSizeLimits(int* minWidth, int* minHeight, int* maxWidth, int* maxHeight)
{
  if (minWidth) *minWidth = textureLimits[0];
  if (minHeight) *minHeight = textureLimits[1];
  if (maxWidth) *maxWidth = textureLimits[2];
  if (maxHeight) *maxHeight = textureLimits[3];
}

void RecordingKelView::beginTraversal(int value) { record("beginTraversal(" + std::to_string(value) + ")"); }
void RecordingKelView::endTraversal(int value) { record("endTraversal(" + std::to_string(value) + ")"); }
void RecordingKelView::afterTraversal() { record("afterTraversal()"); }
void RecordingKelView::setFog(KelFog* fog) { record("setFog(" + pointer(fog) + ")"); }

void RecordingKelView::prepareDraw(uint32_t flags, uint32_t mask)
{
  record("prepareDraw(" + std::to_string(flags) + ", " + std::to_string(mask) + ")");
}

void RecordingKelView::setMaterialFlags(uint32_t bits) { record("setMaterialFlags(" + std::to_string(bits) + ")"); }
void RecordingKelView::clearMaterialFlags(uint32_t bits) { record("clearMaterialFlags(" + std::to_string(bits) + ")"); }
void RecordingKelView::setLightingValue(int value) { record("setLightingValue(" + std::to_string(value) + ")"); }
void RecordingKelView::setTexture(KelTexture* texture) { record("setTexture(" + pointer(texture) + ")"); }
void RecordingKelView::beginFrame() { record("beginFrame()"); }

int RecordingKelView::addLight(KelLight* light)
{
  record("addLight(" + pointer(light) + ")");
  // Indices run from 0 to 99 and the next light gets -1, whatever maxLights says. The entry is
  // written even for a refused light. Since removeLight does not lower the counter, an index is
  // not reused: add, remove, add answers 0 and then 1.
  return mLights < 100 ? mLights++ : -1;
}

void RecordingKelView::replaceLight(int index, KelLight* light)
{
  record("replaceLight(" + std::to_string(index) + ", " + pointer(light) + ")");
}

void RecordingKelView::removeLight(int index) { record("removeLight(" + std::to_string(index) + ")"); }
// The three draw calls log just the flags; the set passed along does not appear in the entry.
void RecordingKelView::drawLineSet(uint32_t flags, KelLineSet*) { record("drawLineSet(" + std::to_string(flags) + ")"); }
void RecordingKelView::drawPointSet(uint32_t flags, KelPointSet*) { record("drawPointSet(" + std::to_string(flags) + ")"); }
void RecordingKelView::drawFaceSet(uint32_t flags, KelFaceSet*) { record("drawFaceSet(" + std::to_string(flags) + ")"); }

bool RecordingKelView::present()
{
  record("present()");
  return true;
}

}  // namespace viewtest
