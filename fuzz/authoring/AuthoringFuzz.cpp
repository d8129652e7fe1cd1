#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HVPRORARALib.h"
#include "VbString.h"
#include "VbTime.h"
#include "VrmlExBrowser.h"
#include "ZcCom.h"
#include "ZmManualTimeSource.h"
#include "ZpHeadApp.h"
#include "ZpHeadlessContainer.h"
#include "ZpHostDownloads.h"
#include "ZpHostLoop.h"
#include "ZpPlayerLog.h"
#include "ZpPlayerStreams.h"
#include "ZpPlayerView.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"

// Drives the authoring interface's value conversions: each input is a list of calls on the
// event-ins of a fresh instance of a prototype with an exposedField of each of the 19 field
// types that have event classes, whole lists and single elements, with any floats, integers,
// image sizes and UTF-16 strings, each value read back through the field's event-out. A value
// the event-in took must read back as it was sent (strings: when plain ASCII; times: as the
// engine holds them). The browser,
// its scene and world are made once; each input gets its own instance, so that no input
// sees what an earlier one left.
namespace {

char const kURL[] = "http://fuzz.invalid/authoring.wrl";

constexpr char kProto[] = R"(PROTO All [
  exposedField SFBool b FALSE        exposedField SFColor c 0 0 0     exposedField SFFloat f 0
  exposedField SFImage i 0 0 0       exposedField SFInt32 n 0         exposedField SFNode sn NULL
  exposedField SFRotation r 0 0 1 0  exposedField SFString s ""       exposedField SFTime t 0
  exposedField SFVec2f v2 0 0        exposedField SFVec3f v3 0 0 0    exposedField MFColor mc [ ]
  exposedField MFFloat mf [ ]        exposedField MFInt32 mn [ ]      exposedField MFNode mnode [ ]
  exposedField MFRotation mr [ ]     exposedField MFString ms [ ]     exposedField MFVec2f mv2 [ ]
  exposedField MFVec3f mv3 [ ]
] { Group { } }
)";

// The fields in the order an input picks them by.
enum Field { B, C, F, I, N, SN, R, S, T, V2, V3, MC, MF, MN, MNODE, MR, MS, MV2, MV3, kFields };
char const* const kNames[kFields] = {"b",  "c",  "f",  "i",     "n",  "sn", "r",   "s",   "t",  "v2",
                                     "v3", "mc", "mf", "mn", "mnode", "mr", "ms", "mv2", "mv3"};

// The longest list or string an input sends, and the most image bytes: enough to cross
// every boundary the conversions have, small enough for many runs a second.
constexpr int kMostElements = 64;
constexpr size_t kMostPixelBytes = 1 << 16;

void failed(char const* field, char const* what) {
  std::fprintf(stderr, "authoring_fuzz: field %s: %s\n", field, what);
  std::abort();
}

struct Text {
  explicit Text(std::u16string const& text) : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  explicit Text(char const* text) : Text(std::u16string(text, text + std::strlen(text))) {}
  ~Text() { SysFreeString(value); }
  Text(Text const&) = delete;
  Text& operator=(Text const&) = delete;
  BSTR value;
};

// The browser on the fixture world, made once and kept: its scene never shuts down.
struct World {
  ZmManualTimeSource clock{1000000000.0};
  ZpHeadlessContainer container;
  std::FILE* sink = std::getenv("HALVORN_FUZZ_LOG") ? stderr : std::fopen("/dev/null", "w");
  ZpPlayerLog log{sink};
  ZpScene* scene = nullptr;
  ZpPlayerStreams* streams = nullptr;
  IVrmlExBrowser* browser = nullptr;
  // Nodes of the world an SFNode or MFNode value may name.
  IVrmlExNode* groups[2] = {nullptr, nullptr};

  World() {
    ZpScene::setTimeSourceForTesting(&clock);
    ZpHeadApp* const app = ZpHeadApp::startApplication(nullptr);
    if (app == nullptr) failed("-", "the application did not start");
    scene = app->newScene(&container, 0);
    ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
    if (manager == nullptr) failed("-", "no scene");
    scene->attachView(new ZpPlayerView(log));
    streams = new ZpPlayerStreams(*scene);
    ZpHostDownloads& downloads = container.getDownloads();
    downloads.setServesLocalFiles(false);
    downloads.setReceiver(streams);
    ZpHostDocument document;
    document.bytes = std::string("#VRML V2.0 utf8\n") + kProto + "DEF G1 Group { }\nDEF G2 Group { }\n";
    document.mimeType = "model/vrml";
    downloads.addDocument(kURL, std::move(document));
    container.fetchUrl(VbString(kURL), nullptr, nullptr);
    if (!container.getLoop().runUntil([&] { return manager->isWorldGateOpen(); }, 60000))
      failed("-", "the fixture world did not load");
    browser = VrmlExBrowser::create(scene->getSceneAPI());
    if (browser == nullptr) failed("-", "no browser");
    for (int g = 0; g < 2; ++g)
      if (browser->getNode(Text(g == 0 ? "G1" : "G2").value, &groups[g]) != S_OK) failed("-", "no Group");
  }
};

World& world() {
  static World* const made = new World;
  return *made;
}

// One input's instance of the prototype and the event objects it asked for.
class Instance {
public:
  Instance() {
    Text text((std::string(kProto) + "All { }").c_str());
    int32_t count = 0;
    IVrmlExNode** nodes = nullptr;
    if (world().browser->createVrmlFromString(text.value, &count, &nodes) != S_OK || count != 1)
      failed("-", "the prototype's instance was not made");
    node_ = nodes[0];
    CoTaskMemFree(nodes);
  }
  ~Instance() {
    for (IUnknown* object : ins_)
      if (object) object->Release();
    for (IUnknown* object : outs_)
      if (object) object->Release();
    node_->Release();
  }
  Instance(Instance const&) = delete;
  Instance& operator=(Instance const&) = delete;


  template <class I>
  I* in(Field field, REFIID iid) {
    return typed<I>(ins_[field], field, iid, true);
  }
  template <class I>
  I* out(Field field, REFIID iid) {
    return typed<I>(outs_[field], field, iid, false);
  }

private:
  template <class I>
  I* typed(IUnknown*& object, Field field, REFIID iid, bool in) {
    if (object == nullptr) {
      Text name(kNames[field]);
      HRESULT const got = in ? node_->getEventIn(name.value, &object) : node_->getEventOut(name.value, &object);
      if (got != S_OK || object == nullptr) failed(kNames[field], "no event object");
    }
    I* typedObject = nullptr;
    if (object->QueryInterface(iid, reinterpret_cast<void**>(&typedObject)) != S_OK)
      failed(kNames[field], "the event object answers no interface of its type");
    typedObject->Release();  // the instance holds its own reference
    return typedObject;
  }

  IVrmlExNode* node_ = nullptr;
  IUnknown* ins_[kFields] = {};
  IUnknown* outs_[kFields] = {};
};

bool sameBits(void const* a, void const* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

std::u16string takeText(FuzzedDataProvider& in) {
  size_t const length = in.ConsumeIntegralInRange<size_t>(0, kMostElements);
  std::u16string text;
  for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) text.push_back(in.ConsumeIntegral<char16_t>());
  return text;
}

bool plainASCII(std::u16string const& text) {
  for (char16_t c : text)
    if (c == 0 || c > 0x7f) return false;
  return true;
}

void expectText(char const* field, std::u16string const& sent, BSTR got) {
  if (got == nullptr) failed(field, "a string read back as null");
  if (plainASCII(sent) && std::u16string(got, SysStringLen(got)) != sent) failed(field, "a string read back changed");
  SysFreeString(got);
}

float takeFloat(FuzzedDataProvider& in) {
  // Any bits: NaNs, infinities and denormals included.
  uint32_t const bits = in.ConsumeIntegral<uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// An element index: mostly near the list, else a little beyond it, or negative, or past
// the largest list the engine makes (2^30 bytes): growing one toward that size would take
// gigabytes a run.
int32_t takeIndex(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1: return in.ConsumeIntegralInRange<int32_t>(-2, kMostElements + 2);
    case 2:
      return in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(kMostElements, 4096)
                              : -in.ConsumeIntegral<uint16_t>() - 1;
    default: return in.ConsumeIntegralInRange<int32_t>(1 << 28, INT32_MAX);
  }
}

// A node value: one of the world's Groups, or none. Not the instance itself: the loop
// through its own field would go only with the scene's sweep every 20 s of world time, and
// each input would end on a leak.
IVrmlExNode* takeNode(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: return world().groups[0];
    case 1: return world().groups[1];
    default: return nullptr;
  }
}

template <int N, class In, class Out>
void singleFloats(FuzzedDataProvider& in, Instance& instance, Field field, REFIID inIid, REFIID outIid) {
  float sent[N];
  for (float& value : sent) value = takeFloat(in);
  HRESULT written;
  if constexpr (N == 1)
    written = instance.in<In>(field, inIid)->setValue(sent[0]);
  else
    written = instance.in<In>(field, inIid)->setValue(sent);
  float got[N] = {};
  if (instance.out<Out>(field, outIid)->getValue(got) != S_OK) failed(kNames[field], "the event-out did not read");
  if (written == S_OK && !sameBits(sent, got, sizeof sent)) failed(kNames[field], "a value read back changed");
}

// Lists of N floats per element, whole or one element, then read back whole, by element
// and by size.
template <int N, class In, class Out>
void floatList(FuzzedDataProvider& in, Instance& instance, Field field, REFIID inIid, REFIID outIid) {
  using Array = std::conditional_t<N == 1, float*, float (*)[N]>;
  In* const eventIn = instance.in<In>(field, inIid);
  Out* const eventOut = instance.out<Out>(field, outIid);
  char const* const name = kNames[field];
  if (in.ConsumeBool()) {
    int32_t const count = in.ConsumeIntegralInRange<int32_t>(0, kMostElements);
    std::vector<float> sent(static_cast<size_t>(count) * N + 1);
    for (float& value : sent) value = takeFloat(in);
    HRESULT const written = eventIn->setValue(count, reinterpret_cast<Array>(sent.data()));
    if (written == S_OK) {
      int32_t got = -1;
      Array values = nullptr;
      if (eventOut->getValue(&got, &values) != S_OK) failed(name, "a whole list did not read");
      if (got != count) failed(name, "a whole list read back at another length");
      if (count > 0 && !sameBits(sent.data(), values, static_cast<size_t>(count) * N * sizeof(float)))
        failed(name, "a whole list read back changed");
      eventOut->free(&values);
    }
  } else {
    int32_t const index = takeIndex(in);
    float sent[N];
    for (float& value : sent) value = takeFloat(in);
    HRESULT written;
    if constexpr (N == 1)
      written = eventIn->set1Value(index, sent[0]);
    else
      written = eventIn->set1Value(index, sent);
    int32_t size = -1;
    if (eventOut->getSize(&size) != S_OK || size < 0) failed(name, "the size did not read");
    float got[N] = {};
    HRESULT const read = eventOut->get1Value(index, got);
    if (written == S_OK && index < size) {
      if (read != S_OK) failed(name, "an element inside the list did not read");
      if (!sameBits(sent, got, sizeof sent)) failed(name, "an element read back changed");
    }
  }
}

void image(FuzzedDataProvider& in, Instance& instance) {
  int32_t const width = in.ConsumeIntegralInRange<int32_t>(-1, 300);
  int32_t const height = in.ConsumeIntegralInRange<int32_t>(-1, 300);
  int32_t const components = in.ConsumeIntegralInRange<int32_t>(-1, 5);
  size_t const bytes = width > 0 && height > 0 && components > 0
                           ? static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(components)
                           : 0;
  if (bytes > kMostPixelBytes) return;
  std::vector<unsigned char> sent = in.ConsumeBytes<unsigned char>(bytes);
  sent.resize(bytes + 1);
  auto* const eventIn = instance.in<IVrmlExEventInSFImage>(I, IID_IVrmlExEventInSFImage);
  HRESULT const written = eventIn->setValue(width, height, components, sent.data());
  auto* const out = instance.out<IVrmlExEventOutSFImage>(I, IID_IVrmlExEventOutSFImage);
  int32_t gotWidth = -1, gotHeight = -1, gotComponents = -1, pixels = -1;
  unsigned char* got = nullptr;
  if (out->getWidth(&gotWidth) != S_OK || out->getHeight(&gotHeight) != S_OK ||
      out->getNumComponents(&gotComponents) != S_OK || out->getPixels(&pixels, &got) != S_OK)
    failed("i", "the image did not read");
  if (written != S_OK) return;
  if (gotWidth != width || gotHeight != height || gotComponents != components)
    failed("i", "an image read back at another size");
  if (pixels != width * height) failed("i", "an image read back with another pixel count");
  if (got == nullptr || !sameBits(sent.data(), got, bytes)) failed("i", "an image read back changed");
}

void strings(FuzzedDataProvider& in, Instance& instance) {
  auto* const eventIn = instance.in<IVrmlExEventInMFString>(MS, IID_IVrmlExEventInMFString);
  auto* const eventOut = instance.out<IVrmlExEventOutMFString>(MS, IID_IVrmlExEventOutMFString);
  if (in.ConsumeBool()) {
    int32_t const count = in.ConsumeIntegralInRange<int32_t>(0, kMostElements / 4);
    std::vector<std::u16string> sent;
    std::vector<BSTR> texts;
    for (int32_t i = 0; i < count; ++i) {
      sent.push_back(takeText(in));
      // A null string in a list stands for an empty one.
      std::u16string const& text = sent.back();
      texts.push_back(in.ConsumeBool() || !text.empty()
                          ? SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))
                          : nullptr);
    }
    texts.push_back(nullptr);
    HRESULT const written = eventIn->setValue(count, texts.data());
    for (BSTR text : texts) SysFreeString(text);
    if (written != S_OK) return;
    int32_t got = -1;
    BSTR* values = nullptr;
    if (eventOut->getValue(&got, &values) != S_OK) failed("ms", "a whole list did not read");
    if (got != count) failed("ms", "a whole list read back at another length");
    for (int32_t i = 0; i < got; ++i) expectText("ms", sent[static_cast<size_t>(i)], values[i]);
    eventOut->free(&values);
  } else {
    int32_t const index = takeIndex(in);
    std::u16string const sent = takeText(in);
    Text text(sent);
    HRESULT const written = eventIn->set1Value(index, text.value);
    int32_t size = -1;
    if (eventOut->getSize(&size) != S_OK || size < 0) failed("ms", "the size did not read");
    BSTR got = nullptr;
    HRESULT const read = eventOut->get1Value(index, &got);
    if (written == S_OK && index < size) {
      if (read != S_OK) failed("ms", "an element inside the list did not read");
      expectText("ms", sent, got);
    } else {
      SysFreeString(got);
    }
  }
}

void integers(FuzzedDataProvider& in, Instance& instance) {
  auto* const eventIn = instance.in<IVrmlExEventInMFInt32>(MN, IID_IVrmlExEventInMFInt32);
  auto* const eventOut = instance.out<IVrmlExEventOutMFInt32>(MN, IID_IVrmlExEventOutMFInt32);
  if (in.ConsumeBool()) {
    int32_t const count = in.ConsumeIntegralInRange<int32_t>(0, kMostElements);
    std::vector<uint32_t> sent(static_cast<size_t>(count) + 1);
    for (uint32_t& value : sent) value = in.ConsumeIntegral<uint32_t>();
    if (eventIn->setValue(count, sent.data()) != S_OK) return;
    int32_t got = -1;
    uint32_t* values = nullptr;
    if (eventOut->getValue(&got, &values) != S_OK) failed("mn", "a whole list did not read");
    if (got != count) failed("mn", "a whole list read back at another length");
    if (count > 0 && !sameBits(sent.data(), values, static_cast<size_t>(count) * sizeof(uint32_t)))
      failed("mn", "a whole list read back changed");
    eventOut->free(&values);
  } else {
    int32_t const index = takeIndex(in);
    uint32_t const sent = in.ConsumeIntegral<uint32_t>();
    HRESULT const written = eventIn->set1Value(index, sent);
    int32_t size = -1;
    if (eventOut->getSize(&size) != S_OK || size < 0) failed("mn", "the size did not read");
    uint32_t got = 0;
    HRESULT const read = eventOut->get1Value(index, &got);
    if (written == S_OK && index < size && (read != S_OK || got != sent)) failed("mn", "an element read back changed");
  }
}

void nodes(FuzzedDataProvider& in, Instance& instance) {
  auto* const eventIn = instance.in<IVrmlExEventInMFNode>(MNODE, IID_IVrmlExEventInMFNode);
  auto* const eventOut = instance.out<IVrmlExEventOutMFNode>(MNODE, IID_IVrmlExEventOutMFNode);
  if (in.ConsumeBool()) {
    int32_t const count = in.ConsumeIntegralInRange<int32_t>(0, 8);
    std::vector<IVrmlExNode*> sent(static_cast<size_t>(count) + 1, nullptr);
    for (int32_t i = 0; i < count; ++i) sent[static_cast<size_t>(i)] = takeNode(in);
    if (eventIn->setValue(count, sent.data()) == S_OK) {
      int32_t got = -1;
      IVrmlExNode** values = nullptr;
      if (eventOut->getValue(&got, &values) != S_OK) failed("mnode", "a whole list did not read");
      if (got != count) failed("mnode", "a whole list read back at another length");
      for (int32_t i = 0; i < got; ++i)
        if (values[i]) values[i]->Release();
      CoTaskMemFree(values);
    }
  } else {
    int32_t const index = takeIndex(in);
    HRESULT const written = eventIn->set1Value(index, takeNode(in));
    int32_t size = -1;
    if (eventOut->getSize(&size) != S_OK || size < 0) failed("mnode", "the size did not read");
    IVrmlExNode* got = nullptr;
    HRESULT const read = eventOut->get1Value(index, &got);
    if (written == S_OK && index < size && read != S_OK) failed("mnode", "an element inside the list did not read");
    if (got) got->Release();
  }
}

void call(FuzzedDataProvider& in, Instance& instance) {
  switch (static_cast<Field>(in.ConsumeIntegralInRange<int>(0, kFields - 1))) {
    case B: {
      short const sent = in.ConsumeIntegral<short>();
      HRESULT const written = instance.in<IVrmlExEventInSFBool>(B, IID_IVrmlExEventInSFBool)->setValue(sent);
      short got = -1;
      if (instance.out<IVrmlExEventOutSFBool>(B, IID_IVrmlExEventOutSFBool)->getValue(&got) != S_OK)
        failed("b", "the event-out did not read");
      if (written == S_OK && got != (sent != 0 ? 1 : 0)) failed("b", "a value read back changed");
      break;
    }
    case C:
      singleFloats<3, IVrmlExEventInSFColor, IVrmlExEventOutSFColor>(
          in, instance, C,
          IID_IVrmlExEventInSFColor, IID_IVrmlExEventOutSFColor);
      break;
    case F:
      singleFloats<1, IVrmlExEventInSFFloat, IVrmlExEventOutSFFloat>(
          in, instance, F,
          IID_IVrmlExEventInSFFloat, IID_IVrmlExEventOutSFFloat);
      break;
    case I: image(in, instance); break;
    case N: {
      uint32_t const sent = in.ConsumeIntegral<uint32_t>();
      HRESULT const written = instance.in<IVrmlExEventInSFInt32>(N, IID_IVrmlExEventInSFInt32)->setValue(sent);
      uint32_t got = 0;
      if (instance.out<IVrmlExEventOutSFInt32>(N, IID_IVrmlExEventOutSFInt32)->getValue(&got) != S_OK)
        failed("n", "the event-out did not read");
      if (written == S_OK && got != sent) failed("n", "a value read back changed");
      break;
    }
    case SN: {
      HRESULT const written =
          instance.in<IVrmlExEventInSFNode>(SN, IID_IVrmlExEventInSFNode)->setValue(takeNode(in));
      IVrmlExNode* got = nullptr;
      HRESULT const read = instance.out<IVrmlExEventOutSFNode>(SN, IID_IVrmlExEventOutSFNode)->getValue(&got);
      if (written == S_OK && read != S_OK) failed("sn", "the event-out did not read");
      if (got) got->Release();
      break;
    }
    case R:
      singleFloats<4, IVrmlExEventInSFRotation, IVrmlExEventOutSFRotation>(
          in, instance, R,
          IID_IVrmlExEventInSFRotation, IID_IVrmlExEventOutSFRotation);
      break;
    case S: {
      std::u16string const sent = takeText(in);
      Text text(sent);
      HRESULT const written = instance.in<IVrmlExEventInSFString>(S, IID_IVrmlExEventInSFString)->setValue(text.value);
      BSTR got = nullptr;
      if (instance.out<IVrmlExEventOutSFString>(S, IID_IVrmlExEventOutSFString)->getValue(&got) != S_OK)
        failed("s", "the event-out did not read");
      if (written == S_OK)
        expectText("s", sent, got);
      else
        SysFreeString(got);
      break;
    }
    case T: {
      uint64_t const bits = in.ConsumeIntegral<uint64_t>();
      double sent;
      std::memcpy(&sent, &bits, sizeof sent);
      HRESULT const written = instance.in<IVrmlExEventInSFTime>(T, IID_IVrmlExEventInSFTime)->setValue(sent);
      double got = 0.0;
      if (instance.out<IVrmlExEventOutSFTime>(T, IID_IVrmlExEventOutSFTime)->getValue(&got) != S_OK)
        failed("t", "the event-out did not read");
      // Times are held in 64e-8 s steps, and clamped.
      double const held = VbTime(sent).getValue();
      if (written == S_OK && !sameBits(&held, &got, sizeof held)) failed("t", "a value read back changed");
      break;
    }
    case V2:
      singleFloats<2, IVrmlExEventInSFVec2f, IVrmlExEventOutSFVec2f>(
          in, instance, V2,
          IID_IVrmlExEventInSFVec2f, IID_IVrmlExEventOutSFVec2f);
      break;
    case V3:
      singleFloats<3, IVrmlExEventInSFVec3f, IVrmlExEventOutSFVec3f>(
          in, instance, V3,
          IID_IVrmlExEventInSFVec3f, IID_IVrmlExEventOutSFVec3f);
      break;
    case MC:
      floatList<3, IVrmlExEventInMFColor, IVrmlExEventOutMFColor>(
          in, instance, MC,
          IID_IVrmlExEventInMFColor, IID_IVrmlExEventOutMFColor);
      break;
    case MF:
      floatList<1, IVrmlExEventInMFFloat, IVrmlExEventOutMFFloat>(
          in, instance, MF,
          IID_IVrmlExEventInMFFloat, IID_IVrmlExEventOutMFFloat);
      break;
    case MN: integers(in, instance); break;
    case MNODE: nodes(in, instance); break;
    case MR:
      floatList<4, IVrmlExEventInMFRotation, IVrmlExEventOutMFRotation>(
          in, instance, MR,
          IID_IVrmlExEventInMFRotation, IID_IVrmlExEventOutMFRotation);
      break;
    case MS: strings(in, instance); break;
    case MV2:
      floatList<2, IVrmlExEventInMFVec2f, IVrmlExEventOutMFVec2f>(
          in, instance, MV2,
          IID_IVrmlExEventInMFVec2f, IID_IVrmlExEventOutMFVec2f);
      break;
    case MV3:
      floatList<3, IVrmlExEventInMFVec3f, IVrmlExEventOutMFVec3f>(
          in, instance, MV3,
          IID_IVrmlExEventInMFVec3f, IID_IVrmlExEventOutMFVec3f);
      break;
    case kFields: break;
  }
}

}  // namespace

// fontconfig keeps a block of its configuration to the end of the process (see the world
// target).
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Freed memory sat in AddressSanitizer's quarantine (256 MB), so that each run's allocations
// touched fresh pages: a sixth of each run went to page faults. A use soon after a free is
// still caught in a quarantine of 1 MB.
extern "C" char const* __asan_default_options() { return "quarantine_size_mb=1"; }

// Made before the first input: on a loaded machine the start alone can outlast the time an
// input is given.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scene is kept to the end, and with it its folder of downloads: both go in a
  // temporary folder of the process's own, removed at exit.
  std::error_code error;
  std::string folder = std::filesystem::temp_directory_path(error).string() + "/authoring_fuzz-XXXXXX";
  if (!error && ::mkdtemp(folder.data()) != nullptr) {
    static std::string const own = folder;
    ::setenv("TMPDIR", own.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(own, ignored);
    });
  }
  world();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  World& fixture = world();
  FuzzedDataProvider in(data, size);
  {
    Instance instance;
    // A handful of calls: their order matters, their number hardly.
    for (int calls = 0; calls < 16 && in.remaining_bytes() > 0; ++calls) call(in, instance);
  }
  // Letting go of the instance hands its nodes to the transaction thread, which frees them
  // later. A call waits behind that hand-over, so that the run frees what it made: a run that
  // ends with more allocations than frees is run again and the whole heap scanned for leaks,
  // which was half of each run.
  float rate = 0;
  fixture.browser->getCurrentFrameRate(&rate);
  // What the calls asked of the host thread (redraws, mostly).
  fixture.container.getLoop().runUntilIdle();
  return 0;
}
