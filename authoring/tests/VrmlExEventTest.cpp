// Event-in and event-out objects as a host program uses them: every field type written and
// read back through the player control's authoring browser, the bad values each refuses,
// and observers called back on the transaction thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HVPRORARALib.h"
#include "MFTime.h"
#include "NodeTestSupport.h"
#include "VbDict.h"
#include "VbNameEntry.h"
#include "VbString.h"
#include "VrmlExMFValueTransaction.h"
#include "VrmlExNode.h"
#include "VrmlExTestSupport.h"
#include "ZcCom.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpNodeClass.h"
#include "ZpSceneAPI.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpSearchSteps.h"
#include "ZpTransactionManager.h"
#include "ZsWin32.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

using vxtest::factoryNode;
using vxtest::onWorker;
using vxtest::taken;
using vxtest::Text;

// The world that SetUp loads afresh for each test. The PROTO has one exposedField per field type
// under test, and the short names are the keys used in pairs(). The lists start empty, which the
// "unchanged by the refused writes" checks rely on; mt alone starts with an element, so that a
// write which leaves it alone can be told from one that clears it. TS loops every half second and
// so keeps sending without being triggered.
constexpr const char* kFixture = R"(#VRML V2.0 utf8
PROTO All [
  exposedField SFBool b FALSE        exposedField SFColor c 0 0 0     exposedField SFFloat f 0
  exposedField SFImage i 0 0 0       exposedField SFInt32 n 0         exposedField SFNode sn NULL
  exposedField SFRotation r 0 0 1 0  exposedField SFString s ""       exposedField SFTime t 0
  exposedField SFVec2f v2 0 0        exposedField SFVec3f v3 0 0 0    exposedField MFColor mc [ ]
  exposedField MFFloat mf [ ]        exposedField MFInt32 mn [ ]      exposedField MFNode mnode [ ]
  exposedField MFRotation mr [ ]     exposedField MFString ms [ ]     exposedField MFVec2f mv2 [ ]
  exposedField MFVec3f mv3 [ ]       exposedField MFTime mt [ 5 ]
] { Group { } }
DEF A All { }
DEF G1 Group { }
DEF G2 Group { }
DEF TS TimeSensor { loop TRUE cycleInterval 0.5 }
)";

// Hands back a new reference which the caller releases besides the one on object itself. A failed
// query is recorded without stopping the test, since gtest's ASSERT macros need a function
// returning void; the result is then null and the caller has to check it.
template <class I>
I* as(IUnknown* object, REFIID iid) {
    I* typed = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&typed)), S_OK);
    return typed;
}

// The test body plays the host program on its own thread, while the transaction thread runs the
// world. Interface pointers are released in TearDown, before the members are destroyed; those go
// in reverse order, so control is gone before host.
class VrmlExEventTest : public testing::Test {
public:
    // The order matters: the source is set before activation, and the node A is asked for only
    // once the world has been waited for.
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("vx_event_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the control is given its path.
        std::ofstream(folder / "fixture.wrl") << kFixture;
        control = host.create();
        Text source((folder / "fixture.wrl").string());
        ASSERT_EQ(control.uzp->put_SRC(source), S_OK);
        ASSERT_EQ(control.activate(&host.site), S_OK);
        browser = vxtest::browserOf(control);
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
        ASSERT_EQ(browser->getNode(Text("A"), &node), S_OK);
    }
    // gtest runs this even when an ASSERT in SetUp stopped halfway, hence the null checks.
    void TearDown() override {
        if (node) node->Release();
        if (browser) browser->Release();
        fs::remove_all(folder);
    }

    // The reference returned belongs to the caller. A failure is only recorded, with the field's
    // name, so null can come back.
    IUnknown* eventIn(const char* name) {
        IUnknown* object = nullptr;
        EXPECT_EQ(node->getEventIn(Text(name), &object), S_OK) << name;
        return object;
    }
    IUnknown* eventOut(const char* name) {
        IUnknown* object = nullptr;
        EXPECT_EQ(node->getEventOut(Text(name), &object), S_OK) << name;
        return object;
    }
    IVrmlExNode* named(const char* name) {
        IVrmlExNode* object = nullptr;
        EXPECT_EQ(browser->getNode(Text(name), &object), S_OK) << name;
        return object;
    }
    ZpTransactionManager* manager() { return control.host->scene()->getSceneAPI()->getTransactionManager(); }
    // The downcast is unchecked: the scene behind the control must really be a ZpSceneManager.
    ZpSceneManager* scene() { return static_cast<ZpSceneManager*>(control.host->scene()->getSceneAPI()); }
    // Runs f on the transaction thread right after a frame there, so that a redraw request
    // seen inside f is f's own.
    template <class F>
    void afterAFrame(F f) {
        ZpSceneManager* world = scene();
        // The lambda captures by reference and callers read what f stored straight afterwards, so
        // this depends on onWorker returning only once the lambda has run.
        onWorker(world, [&] {
            world->render(world->getScene() ? world->getScene()->getView() : nullptr);
            // Without this check a request left over from earlier work would let a later "redraw
            // is pending" expectation pass for the wrong reason.
            EXPECT_FALSE(world->isRedrawPending());
            f();
        });
    }

    fs::path folder;
    ZxUzpTestHost host;
    ZxUzp control;
    IVrmlExBrowser* browser = nullptr;
    IVrmlExNode* node = nullptr;
};

// Writes and reads of one field: in and out are its event-in and event-out objects.
struct Pair {
    // Name of the field in the All prototype, also used as the trace label of a failure.
    const char* field;
    // The type that both the event-in and the event-out must report.
    VrmlExFieldTypes type;
    // Borrows in and out: it releases only the typed references it queries for itself. The fixture
    // is passed for the checks that need other nodes of the world.
    std::function<void(VrmlExEventTest&, IUnknown* in, IUnknown* out)> check;
};

// Lists of N floats per element: a whole write, one element, the bounds and the bad arrays.
template <class In, class Out, int N>
void floatList(IUnknown* inObject, IUnknown* outObject, const IID& inIid, const IID& outIid) {
    In* in = as<In>(inObject, inIid);
    Out* out = as<Out>(outObject, outIid);
    ASSERT_TRUE(in && out);
    // Two elements with a different number in each place, so swapped or shifted components show.
    // For N = 3 they are 0.5, 1.5, 2.5 and 3.5, 4.5, 5.5.
    float values[2][N];
    for (int i = 0; i < 2 * N; ++i) values[i / N][i % N] = 0.5f + static_cast<float>(i);
    // The one-float interfaces take a plain float pointer, the others a pointer to rows of N
    // floats. This lambda gives whichever fits, and its return type also declares the pointer for
    // the whole read below.
    auto arrayOf = [](float (*v)[N]) {
        if constexpr (N == 1)
            return reinterpret_cast<float*>(v);
        else
            return v;
    };
    // The refused writes come first, while the field is still empty, so that even a partly applied
    // one would show in the size.
    EXPECT_EQ(in->setValue(0, arrayOf(values)), E_FAIL) << "num 0";
    EXPECT_EQ(in->setValue(2, nullptr), E_FAIL);
    // Starts at an impossible size, so a call that returns S_OK without storing anything is
    // noticed.
    int32_t size = -1;
    ASSERT_EQ(out->getSize(&size), S_OK);
    EXPECT_EQ(size, 0) << "unchanged by the refused writes";
    ASSERT_EQ(in->setValue(2, arrayOf(values)), S_OK);
    ASSERT_EQ(out->getSize(&size), S_OK);
    EXPECT_EQ(size, 2);

    // Element 1 replaced, element 0 set to zeros.
    float element[N];
    // Values from 10 upwards do not occur in the first write for these N, so finding them later
    // proves that the element was replaced.
    for (int k = 0; k < N; ++k) element[k] = 10.0f + static_cast<float>(k);
    float zeros[N] = {};
    // A single float is passed by value and so has no null case; the wider elements are passed by
    // pointer and do.
    if constexpr (N == 1) {
        EXPECT_EQ(in->set1Value(1, element[0]), S_OK);
        EXPECT_EQ(in->set1Value(0, 0.0f), S_OK);
        EXPECT_EQ(in->set1Value(-1, 1.0f), E_FAIL);
    } else {
        EXPECT_EQ(in->set1Value(1, element), S_OK);
        // An element of zeros is a proper value and must be accepted, unlike the null pointer on
        // the next line.
        EXPECT_EQ(in->set1Value(0, zeros), S_OK);
        EXPECT_EQ(in->set1Value(0, nullptr), E_FAIL);
        EXPECT_EQ(in->set1Value(-1, element), E_FAIL);
    }
    int32_t num = -1;
    decltype(arrayOf(values)) read = nullptr;
    ASSERT_EQ(out->getValue(&num, &read), S_OK);
    ASSERT_EQ(num, 2);
    // Views the rows as one run of floats: element e starts at e * N, so for N = 3 element 1 is
    // flat[3] to flat[5].
    const float* flat = reinterpret_cast<const float*>(read);
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(flat[k], 0.0f);
        EXPECT_EQ(flat[N + k], element[k]);
    }
    // free takes the address of the pointer, which lets it set the caller's pointer to null, as
    // the next line checks.
    EXPECT_EQ(out->free(&read), S_OK);
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(out->free(nullptr), E_FAIL);

    float one[N];
    ASSERT_EQ(out->get1Value(1, one), S_OK);
    // Comparing bytes is fair here because the numbers are small and exactly representable, and
    // the field should only copy them.
    EXPECT_EQ(std::memcmp(one, element, sizeof one), 0);
    // Outside the field: zeros.
    for (int32_t index : {2, 5, -1}) {
        // Filler that a call storing nothing would leave behind, so the zeros must come from
        // get1Value.
        for (float& v : one) v = 99.0f;
        ASSERT_EQ(out->get1Value(index, one), S_OK) << index;
        EXPECT_EQ(std::memcmp(one, zeros, sizeof one), 0) << index;
    }
    // Gives back only the references taken by as; inObject and outObject stay with the caller.
    in->Release();
    out->Release();
}

// Queries both sides at once for use with a structured binding. Each pointer is a reference of its
// own to release, and either may be null after a failed query.
template <class In, class Out>
std::pair<In*, Out*> typed(IUnknown* in, IUnknown* out, const IID& inIid, const IID& outIid) {
    return {as<In>(in, inIid), as<Out>(out, outIid)};
}

// Works only where the parameters are called inObject and outObject, and builds the interface ids
// by putting IID_ before the interface names.
#define TYPED(In, Out) typed<In, Out>(inObject, outObject, IID_##In, IID_##Out)

// Single values of N floats.
template <class In, class Out, int N>
void floatValue(IUnknown* inObject, IUnknown* outObject, const IID& inIid, const IID& outIid) {
    auto [in, out] = typed<In, Out>(inObject, outObject, inIid, outIid);
    ASSERT_TRUE(in && out);
    float value[N];
    // Gives 0.25, 0.5, 0.75, 1.0 for N = 4. None is a fixture default, and the rotation's axis is
    // deliberately compared as written, so a field that normalised it would fail the byte
    // comparison.
    for (int k = 0; k < N; ++k) value[k] = 0.25f * static_cast<float>(k + 1);
    float read[N] = {};
    // As in floatList, only values passed by pointer have a null case; the refusal is tried before
    // the real write.
    if constexpr (N == 1) {
        ASSERT_EQ(in->setValue(value[0]), S_OK);
    } else {
        EXPECT_EQ(in->setValue(nullptr), E_FAIL);
        ASSERT_EQ(in->setValue(value), S_OK);
    }
    ASSERT_EQ(out->getValue(read), S_OK);
    EXPECT_EQ(std::memcmp(read, value, sizeof read), 0);
    EXPECT_EQ(out->getValue(nullptr), E_FAIL);
    in->Release();
    out->Release();
}

// Built on the first call and kept for the whole run. The rows are checked in this order against a
// single world, each on its own field. MFTime has no row because no event class sends it.
const std::vector<Pair>& pairs() {
    static const std::vector<Pair> table = {
        {"b", SFBOOL,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFBool, IVrmlExEventOutSFBool);
             // Neither of the two results a read may give, so an untouched variable cannot pass.
             short value = 7;
             // COM's VARIANT_TRUE is -1, yet the read gives 1: the value is normalised on its way
             // through the field rather than handed back as written.
             ASSERT_EQ(in->setValue(-1), S_OK);
             ASSERT_EQ(out->getValue(&value), S_OK);
             EXPECT_EQ(value, 1) << "TRUE reads 1";
             ASSERT_EQ(in->setValue(0), S_OK);
             ASSERT_EQ(out->getValue(&value), S_OK);
             EXPECT_EQ(value, 0);
             in->Release();
             out->Release();
         }},
        {"c", SFCOLOR,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatValue<IVrmlExEventInSFColor, IVrmlExEventOutSFColor, 3>(in, out, IID_IVrmlExEventInSFColor,
                                                                        IID_IVrmlExEventOutSFColor);
         }},
        {"f", SFFLOAT,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatValue<IVrmlExEventInSFFloat, IVrmlExEventOutSFFloat, 1>(in, out, IID_IVrmlExEventInSFFloat,
                                                                        IID_IVrmlExEventOutSFFloat);
         }},
        {"i", SFIMAGE,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFImage, IVrmlExEventOutSFImage);
             // Room for 4 x 2 pixels of 3 components, 24 bytes, with a different value in each.
             unsigned char pixels[24];
             for (int k = 0; k < 24; ++k) pixels[k] = static_cast<unsigned char>(k * 10);
             EXPECT_EQ(in->setValue(4, 0, 3, pixels), E_FAIL) << "height 0";
             EXPECT_EQ(in->setValue(4, 2, 5, pixels), E_FAIL) << "five components";
             EXPECT_EQ(in->setValue(4, 2, 3, nullptr), E_FAIL);
             EXPECT_EQ(in->setValue(-4, 2, 3, pixels), E_FAIL);
             // The byte count would be 2^20 * 2^20 * 4 = 2^42, which wraps to 0 in 32 bits. The
             // request has to be refused before any of the 24 real bytes are read.
             EXPECT_EQ(in->setValue(1 << 20, 1 << 20, 4, pixels), E_FAIL) << "too large";
             ASSERT_EQ(in->setValue(4, 2, 3, pixels), S_OK);
             int32_t width = 0, height = 0, components = 0, num = 0;
             unsigned char* read = nullptr;
             EXPECT_EQ(out->getWidth(&width), S_OK);
             EXPECT_EQ(out->getHeight(&height), S_OK);
             EXPECT_EQ(out->getNumComponents(&components), S_OK);
             EXPECT_EQ(out->getPixels(&num, &read), S_OK);
             EXPECT_EQ(width, 4);
             EXPECT_EQ(height, 2);
             EXPECT_EQ(components, 3);
             // The count is in pixels, 4 * 2, not in bytes: the buffer behind it holds 8 * 3 = 24
             // bytes.
             EXPECT_EQ(num, 8);
             ASSERT_NE(read, nullptr);
             EXPECT_EQ(std::memcmp(read, pixels, 24), 0) << "every component of every pixel";
             in->Release();
             out->Release();
         }},
        {"n", SFINT32,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFInt32, IVrmlExEventOutSFInt32);
             uint32_t value = 0;
             // Has the top bit set (-2 if read as signed), so a conversion that lost the sign bit
             // or clamped the value would show.
             ASSERT_EQ(in->setValue(0xFFFFFFFEu), S_OK);
             ASSERT_EQ(out->getValue(&value), S_OK);
             EXPECT_EQ(value, 0xFFFFFFFEu);
             in->Release();
             out->Release();
         }},
        {"sn", SFNODE,
         [](VrmlExEventTest& test, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFNode, IVrmlExEventOutSFNode);
             // NULL at first: an object for no node, whose type fails.
             IVrmlExNode* read = nullptr;
             // An empty SFNode still yields an object and S_OK, so a client cannot detect NULL
             // from the pointer; it has to see getType fail.
             ASSERT_EQ(out->getValue(&read), S_OK);
             ASSERT_NE(read, nullptr);
             BSTR type = nullptr;
             EXPECT_EQ(read->getType(&type), E_FAIL);
             read->Release();
             IVrmlExNode* factoryMade = factoryNode();
             EXPECT_EQ(in->setValue(nullptr), E_FAIL);
             // A node made by the class factory belongs to no browser's world, so it is refused
             // just like a null pointer.
             EXPECT_EQ(in->setValue(factoryMade), E_FAIL);
             if (factoryMade) factoryMade->Release();
             IVrmlExNode* group = test.named("G1");
             ASSERT_EQ(in->setValue(group), S_OK);
             ASSERT_EQ(out->getValue(&read), S_OK);
             // Compares interface pointers, not contents: a client can tell nodes apart by
             // address. The read adds a reference of its own, released separately from the one
             // named() gave.
             EXPECT_EQ(read, group) << "the browser's object for the node";
             read->Release();
             group->Release();
             in->Release();
             out->Release();
         }},
        {"r", SFROTATION,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatValue<IVrmlExEventInSFRotation, IVrmlExEventOutSFRotation, 4>(in, out, IID_IVrmlExEventInSFRotation,
                                                                              IID_IVrmlExEventOutSFRotation);
         }},
        {"s", SFSTRING,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFString, IVrmlExEventOutSFString);
             BSTR read = nullptr;
             // COM often treats a null BSTR as an empty string, but here the two differ: null is
             // refused, and the empty string further down is stored.
             EXPECT_EQ(in->setValue(nullptr), E_FAIL);
             ASSERT_EQ(in->setValue(Text("hello world")), S_OK);
             ASSERT_EQ(out->getValue(&read), S_OK);
             EXPECT_EQ(taken(read), "hello world");
             // Written over "hello world", so an empty result means the old text was really
             // replaced and not that the field was still at its default.
             ASSERT_EQ(in->setValue(Text("")), S_OK);
             ASSERT_EQ(out->getValue(&read), S_OK);
             EXPECT_EQ(taken(read), "");
             in->Release();
             out->Release();
         }},
        {"t", SFTIME,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInSFTime, IVrmlExEventOutSFTime);
             double value = 0.0;
             ASSERT_EQ(in->setValue(12345.5), S_OK);
             ASSERT_EQ(out->getValue(&value), S_OK);
             EXPECT_DOUBLE_EQ(value, 12345.5);
             in->Release();
             out->Release();
         }},
        {"v2", SFVEC2F,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatValue<IVrmlExEventInSFVec2f, IVrmlExEventOutSFVec2f, 2>(in, out, IID_IVrmlExEventInSFVec2f,
                                                                        IID_IVrmlExEventOutSFVec2f);
         }},
        {"v3", SFVEC3F,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatValue<IVrmlExEventInSFVec3f, IVrmlExEventOutSFVec3f, 3>(in, out, IID_IVrmlExEventInSFVec3f,
                                                                        IID_IVrmlExEventOutSFVec3f);
         }},
        {"mc", MFCOLOR,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatList<IVrmlExEventInMFColor, IVrmlExEventOutMFColor, 3>(in, out, IID_IVrmlExEventInMFColor,
                                                                       IID_IVrmlExEventOutMFColor);
         }},
        {"mf", MFFLOAT,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatList<IVrmlExEventInMFFloat, IVrmlExEventOutMFFloat, 1>(in, out, IID_IVrmlExEventInMFFloat,
                                                                       IID_IVrmlExEventOutMFFloat);
         }},
        {"mn", MFINT32,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInMFInt32, IVrmlExEventOutMFInt32);
             // The last value has all bits set, to show that elements stay whole 32-bit numbers.
             uint32_t values[3] = {1, 2, 0xFFFFFFFFu};
             EXPECT_EQ(in->setValue(0, values), E_FAIL);
             ASSERT_EQ(in->setValue(3, values), S_OK);
             EXPECT_EQ(in->set1Value(0, 0), S_OK) << "zero is a value";
             EXPECT_EQ(in->set1Value(-1, 5), E_FAIL);
             int32_t num = 0;
             uint32_t* read = nullptr;
             ASSERT_EQ(out->getValue(&num, &read), S_OK);
             ASSERT_EQ(num, 3);
             // After set1Value(0, 0) the list is 0, 2, 0xFFFFFFFF: the refused write at -1 has
             // changed nothing.
             EXPECT_EQ(read[0], 0u);
             EXPECT_EQ(read[2], 0xFFFFFFFFu);
             EXPECT_EQ(out->free(&read), S_OK);
             uint32_t one = 7;
             ASSERT_EQ(out->get1Value(1, &one), S_OK);
             EXPECT_EQ(one, 2u);
             // Index 3 is the first past the end of three elements. The variable holds 2 from the
             // read before, so the 0 must have been stored by this call.
             ASSERT_EQ(out->get1Value(3, &one), S_OK);
             EXPECT_EQ(one, 0u) << "outside the field";
             in->Release();
             out->Release();
         }},
        {"mnode", MFNODE,
         [](VrmlExEventTest& test, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInMFNode, IVrmlExEventOutMFNode);
             IVrmlExNode* g1 = test.named("G1");
             IVrmlExNode* g2 = test.named("G2");
             IVrmlExNode* factoryMade = factoryNode();
             // The good node comes first, so a write that stored elements until it met a bad one
             // would leave a size of 1 instead of 0.
             IVrmlExNode* withFactory[2] = {g1, factoryMade};
             EXPECT_EQ(in->setValue(2, withFactory), E_FAIL) << "a factory-made node";
             IVrmlExNode* withNull[2] = {g1, nullptr};
             EXPECT_EQ(in->setValue(2, withNull), E_FAIL);
             int32_t size = -1;
             ASSERT_EQ(out->getSize(&size), S_OK);
             EXPECT_EQ(size, 0) << "nothing sent";
             IVrmlExNode* both[2] = {g1, g2};
             ASSERT_EQ(in->setValue(2, both), S_OK);
             // Index 2 is one past the end of a list of two: the write extends the list to g1, g2,
             // g1 instead of failing, unlike a negative index.
             EXPECT_EQ(in->set1Value(2, g1), S_OK);
             // A refused element write must leave element 0 as g1, which the whole read below
             // confirms.
             EXPECT_EQ(in->set1Value(0, factoryMade), E_FAIL);
             int32_t num = 0;
             IVrmlExNode** read = nullptr;
             ASSERT_EQ(out->getValue(&num, &read), S_OK);
             ASSERT_EQ(num, 3);
             EXPECT_EQ(read[0], g1);
             EXPECT_EQ(read[1], g2);
             EXPECT_EQ(read[2], g1);
             IVrmlExNode* one = nullptr;
             ASSERT_EQ(out->get1Value(1, &one), S_OK);
             EXPECT_EQ(one, read[1]) << "the same object as the whole read's";
             one->Release();
             // Reading past the end succeeds with an object that stands for no node, the same
             // answer an SFNode holding NULL gives.
             ASSERT_EQ(out->get1Value(3, &one), S_OK);
             BSTR type = nullptr;
             EXPECT_EQ(one->getType(&type), E_FAIL) << "no node past the end";
             one->Release();
             // The caller holds a reference on each element as well as the array itself, so the
             // nodes are released before the array is given back to the COM allocator.
             for (int32_t k = 0; k < num; ++k) read[k]->Release();
             CoTaskMemFree(read);
             if (factoryMade) factoryMade->Release();
             g1->Release();
             g2->Release();
             in->Release();
             out->Release();
         }},
        {"mr", MFROTATION,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatList<IVrmlExEventInMFRotation, IVrmlExEventOutMFRotation, 4>(in, out, IID_IVrmlExEventInMFRotation,
                                                                             IID_IVrmlExEventOutMFRotation);
         }},
        {"ms", MFSTRING,
         [](VrmlExEventTest&, IUnknown* inObject, IUnknown* outObject) {
             auto [in, out] = TYPED(IVrmlExEventInMFString, IVrmlExEventOutMFString);
             Text a("a"), e("e");
             // A null in the middle, repeated strings and a different last one: the count must
             // stay 5 and the order must hold, with nothing dropped or merged.
             BSTR values[5] = {a, nullptr, a, a, e};
             EXPECT_EQ(in->setValue(0, values), E_FAIL);
             ASSERT_EQ(in->setValue(5, values), S_OK);
             // Null is refused as a single element although the whole write above accepts it
             // inside an array.
             EXPECT_EQ(in->set1Value(0, nullptr), E_FAIL);
             EXPECT_EQ(in->set1Value(-1, a), E_FAIL);
             int32_t num = 0;
             BSTR* read = nullptr;
             ASSERT_EQ(out->getValue(&num, &read), S_OK);
             ASSERT_EQ(num, 5);
             EXPECT_EQ(zxText(read[1]), "") << "a null string stores an empty one";
             // The strings are the caller's to free one by one, and this has to happen while the
             // array still holds their pointers.
             for (int32_t k = 0; k < num; ++k) SysFreeString(read[k]);
             EXPECT_EQ(out->free(&read), S_OK);
             BSTR one = nullptr;
             ASSERT_EQ(out->get1Value(4, &one), S_OK);
             EXPECT_EQ(taken(one), "e") << "element 4 the last";
             // Five elements end at index 4. Index 5 gives an empty string and S_OK, in the same
             // way numeric lists give zeros.
             ASSERT_EQ(out->get1Value(5, &one), S_OK);
             EXPECT_EQ(taken(one), "") << "element 5 of 5: none";
             in->Release();
             out->Release();
         }},
        {"mv2", MFVEC2F,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatList<IVrmlExEventInMFVec2f, IVrmlExEventOutMFVec2f, 2>(in, out, IID_IVrmlExEventInMFVec2f,
                                                                       IID_IVrmlExEventOutMFVec2f);
         }},
        {"mv3", MFVEC3F,
         [](VrmlExEventTest&, IUnknown* in, IUnknown* out) {
             floatList<IVrmlExEventInMFVec3f, IVrmlExEventOutMFVec3f, 3>(in, out, IID_IVrmlExEventInMFVec3f,
                                                                       IID_IVrmlExEventOutMFVec3f);
         }},
    };
    return table;
}

// Uses one world for the whole table. Each row first checks the type through the generic
// interfaces and then runs its own check on the same objects.
TEST_F(VrmlExEventTest, EveryFieldTypeWrittenAndReadBack) {
    for (const Pair& pair : pairs()) {
        SCOPED_TRACE(pair.field);
        IUnknown* in = eventIn(pair.field);
        IUnknown* out = eventOut(pair.field);
        ASSERT_TRUE(in && out);
        IVrmlExEventIn* genericIn = as<IVrmlExEventIn>(in, IID_IVrmlExEventIn);
        IVrmlExEventOut* genericOut = as<IVrmlExEventOut>(out, IID_IVrmlExEventOut);
        VrmlExFieldTypes type = UnknownType;
        ASSERT_EQ(genericIn->getType(&type), S_OK);
        EXPECT_EQ(type, pair.type);
        // Reset, so that the event-out cannot pass on the answer left by the event-in.
        type = UnknownType;
        ASSERT_EQ(genericOut->getType(&type), S_OK);
        EXPECT_EQ(type, pair.type);
        genericIn->Release();
        genericOut->Release();
        // An ASSERT failing inside check ends only that check; the loop still goes on to the
        // remaining fields.
        pair.check(*this, in, out);
        in->Release();
        out->Release();
    }
}

TEST_F(VrmlExEventTest, NodesFromTextGoInThroughAnEventInOnly) {
    IVrmlExNode* group = named("G2");
    IUnknown* inObject = nullptr;
    IUnknown* outObject = nullptr;
    // In VRML addChildren adds to a group's children and children_changed reports the resulting
    // list. G2 has no children in the fixture, so the size of 2 below comes from this write alone.
    ASSERT_EQ(group->getEventIn(Text("addChildren"), &inObject), S_OK);
    ASSERT_EQ(group->getEventOut(Text("children_changed"), &outObject), S_OK);
    ASSERT_TRUE(inObject && outObject);
    auto* in = as<IVrmlExEventInMFNode>(inObject, IID_IVrmlExEventInMFNode);
    auto* out = as<IVrmlExEventOutMFNode>(outObject, IID_IVrmlExEventOutMFNode);
    int32_t count = 0;
    IVrmlExNode** made = nullptr;
    // The text holds two top-level nodes and gives an array of two references, which the caller
    // releases along with the array.
    ASSERT_EQ(browser->createVrmlFromString(Text("Shape { } Transform { }"), &count, &made), S_OK);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(in->setValue(count, made), S_OK);
    int32_t size = 0;
    ASSERT_EQ(out->getSize(&size), S_OK);
    EXPECT_EQ(size, 2);
    IVrmlExNode* second = nullptr;
    ASSERT_EQ(out->get1Value(1, &second), S_OK);
    // The node read back is the very object the client was given when it was created, so object
    // identity survives the trip through the scene.
    EXPECT_EQ(second, made[1]);
    second->Release();
    for (int32_t k = 0; k < count; ++k) made[k]->Release();
    CoTaskMemFree(made);
    in->Release();
    out->Release();
    inObject->Release();
    outObject->Release();
    group->Release();
}

// Relies on the fresh world of each test: mf is empty here even though other tests write to it.
TEST_F(VrmlExEventTest, AnEmptyListReadsAsNothing) {
    IUnknown* object = eventOut("mf");
    auto* out = as<IVrmlExEventOutMFFloat>(object, IID_IVrmlExEventOutMFFloat);
    int32_t size = -1;
    ASSERT_EQ(out->getSize(&size), S_OK);
    EXPECT_EQ(size, 0);
    int32_t num = -1;
    float* values = nullptr;
    ASSERT_EQ(out->getValue(&num, &values), S_OK);
    EXPECT_EQ(num, 0);
    // An empty list still gives a pointer, so a client may pass the result to free without looking
    // at the count first.
    EXPECT_NE(values, nullptr);
    EXPECT_EQ(out->free(&values), S_OK);
    out->Release();
    object->Release();
}

// A node that refuses every event sent to it.
class Refuser : public ZpNodeClass<Refuser, ZpNode> {
public:
    static constexpr ZptGUID typeGUID{0x7e57a0e1, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 13, 1};
    // The default is 0 while the test creates the node with 1.5, so putting back the earlier value
    // can be told from resetting to the default.
    static constexpr ZpFieldDecl fieldTable[] = {
        {"value", ZpField::SFFloat, ZpField::ExposedField, "0"},
    };
    using ZpNodeClass::ZpNodeClass;
    // Returning 0 is the refusal: the test that uses this node then finds the value from before
    // the write.
    uint32_t eventInChanged(short) override { return 0; }
};

// Refuser as a built-in type of the running application while it lives.
class RefuserType {
public:
    // The prototype is made on the calling thread, but entering it in the application's dictionary
    // is done on the transaction thread. An instance must exist before any text naming Refuser is
    // parsed.
    explicit RefuserType(ZpSceneAPI* scene)
        : mScene(scene), mProto(nodetest::makeProtoOf("Refuser", Refuser::classFields(), &Refuser::create)) {
        onWorker(mScene, [this] { types()->enter(VbNameEntry::insert("Refuser"), mProto); });
    }
    // The name is taken out of the dictionary first and the reference dropped after, so no lookup
    // can find the prototype through an entry this object no longer backs.
    ~RefuserType() {
        onWorker(mScene, [] { types()->remove(VbNameEntry::insert("Refuser")); });
        mProto->unref();
    }
    // A copy would remove the same name and unref the same prototype a second time.
    RefuserType(const RefuserType&) = delete;
    RefuserType& operator=(const RefuserType&) = delete;

private:
    static VbDict* types() { return static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals))->getProtoDict(); }

    ZpSceneAPI* mScene;
    // Holds one reference from construction to destruction.
    ZpVProto* mProto;
};

TEST_F(VrmlExEventTest, EveryWriteAsksForARedrawAndARefusedSingleValueIsPutBack) {
    // Declared first so that it outlives the node made from it, which is released inside the test.
    RefuserType type(scene());
    int32_t count = 0;
    IVrmlExNode** made = nullptr;
    ASSERT_EQ(browser->createVrmlFromString(Text("Refuser { value 1.5 }"), &count, &made), S_OK);
    ASSERT_EQ(count, 1);
    IVrmlExNode* refuser = made[0];
    // Frees only the array; the reference on its single node now lives in refuser.
    CoTaskMemFree(made);

    // Both rows send 4.0. The refusing node should keep its 1.5, while the prototype's plain field
    // takes the 4.0.
    struct Row {
        const char* what;
        IVrmlExNode* node;
        const char* field;
        float kept;
    } const rows[] = {
        {"refused", refuser, "value", 1.5f},
        {"accepted", node, "f", 4.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        IUnknown* inObject = nullptr;
        IUnknown* outObject = nullptr;
        ASSERT_EQ(row.node->getEventIn(Text(row.field), &inObject), S_OK);
        ASSERT_EQ(row.node->getEventOut(Text(row.field), &outObject), S_OK);
        auto* in = as<IVrmlExEventInSFFloat>(inObject, IID_IVrmlExEventInSFFloat);
        auto* out = as<IVrmlExEventOutSFFloat>(outObject, IID_IVrmlExEventOutSFFloat);
        HRESULT sent = E_FAIL;
        bool redraw = false;
        // The write is made on the transaction thread itself and the redraw flag is read in the
        // same call, before a further frame there could clear it.
        afterAFrame([&] {
            sent = in->setValue(4.0f);
            redraw = scene()->isRedrawPending();
        });
        // S_OK means the write was carried through, not that the node took the value. A client
        // learns of the refusal only by reading the field back.
        EXPECT_EQ(sent, S_OK);
        EXPECT_TRUE(redraw);
        float value = -1.0f;
        ASSERT_EQ(out->getValue(&value), S_OK);
        EXPECT_EQ(value, row.kept);
        in->Release();
        out->Release();
        inObject->Release();
        outObject->Release();
    }
    refuser->Release();

    // No event class sends an MFTime: its transaction, as an event-in would fill one in.
    VrmlExNode* server = VrmlExNode::unwrap(node);
    ASSERT_NE(server, nullptr);
    bool redraw = false;
    uint32_t state = 0;
    std::vector<double> times;
    afterAFrame([&] {
        ZpNodeData* data = server->sceneNode()->getNodeData();
        auto index = static_cast<short>(data->getFieldIndex(VbString("mt"), 1, 0));
        auto* write = new VrmlExMFValueTransaction(*server, node, index, ZpField::MFTime, true, -1);
        // Our own reference keeps the transaction alive through submitTransaction, so that its
        // state can still be read; the matching unref comes after that.
        write->ref();
        // Two floats that differ from the field's single 5 in both count and value, so any effect
        // on the field would show.
        write->floats = {7.0f, 8.0f};
        manager()->submitTransaction(write, 1, ZpTransactionManager::kRender);
        state = write->getState();
        write->unref();
        redraw = scene()->isRedrawPending();
        auto* field = static_cast<MFTime*>(data->getField(index));
        for (int i = 0; i < field->getNum(); ++i) times.push_back(field->get1Value(data, index, i).getValue());
    });
    server->Release();
    // The transaction runs to its end and asks for a redraw although this field type gives it
    // nothing to store.
    EXPECT_EQ(state, ZpTransaction::kDone);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(times, std::vector<double>{5.0}) << "the field is left as it was";
}

// The caller waits for a write as for a blocking call: what is posted to its thread (the
// downloads a write may wait for) is delivered meanwhile, its window's paint waits for its
// own loop.
TEST_F(VrmlExEventTest, AWriteDeliversPostsAndLeavesThePaintToTheHostsLoop) {
    // Empties the queue first, so that the paint found later is the one requested below.
    ZxUzpTestHost::pump();
    HWND window = control.window();
    ASSERT_NE(window, nullptr);
    IUnknown* inObject = eventIn("v3");
    auto* in = as<IVrmlExEventInSFVec3f>(inObject, IID_IVrmlExEventInSFVec3f);
    bool delivered = false;
    auto deliver = [](void* flag) { *static_cast<bool*>(flag) = true; };
    // Leaves a paint pending for the window, which only a message loop that handles paints will
    // clear.
    ASSERT_TRUE(InvalidateRect(window, nullptr, FALSE));
    // The call goes to this very thread, and nothing between here and the check handles messages
    // except setValue. The flag can therefore only be set while that call waits.
    ASSERT_TRUE(ZsPostThreadCall(GetCurrentThreadId(), deliver, &delivered));
    float value[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(in->setValue(value), S_OK);
    EXPECT_TRUE(delivered);
    MSG message{};
    // Looks at the queue for paint messages alone and leaves what it finds in place, so the pump
    // below still has it to handle.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_PAINT));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_PAINT));
    // The message may be addressed to the window itself or to a direct child of it.
    EXPECT_TRUE(message.hwnd == window || GetParent(message.hwnd) == window);
    ZxUzpTestHost::pump();
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_PAINT)) << "painted by the loop";
    in->Release();
    inObject->Release();
}

// Counts its calls and reads the value inside the first.
class Observer final : public IVrmlExEventOutObserver {
public:
    // The manager is a plain pointer with no reference, used only to ask which thread a callback
    // runs on, so it has to outlive the observer's registrations.
    explicit Observer(ZpTransactionManager* manager) : mManager(manager) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IVrmlExEventOutObserver) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // The count is copied before the delete because the member cannot be read once the object is
    // gone.
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    // Runs on the transaction thread, as the test checks. Apart from the counters the fields are
    // not atomic: the test may read them because it does so after setValue has returned, and
    // setValue returns after the callback.
    HRESULT Callback(IVrmlExEventOut* value, double timeStamp, void* userData) override {
        ++calls;
        onWorker = mManager->isCurrentThreadActive();
        eventOut = value;
        stamp = timeStamp;
        data = userData;
        IVrmlExEventOutSFFloat* typed = nullptr;
        if (value && value->QueryInterface(IID_IVrmlExEventOutSFFloat, reinterpret_cast<void**>(&typed)) == S_OK) {
            // Reads the field from within the event that changes it, so this must neither deadlock
            // nor return the old value.
            typed->getValue(&seen);
            typed->Release();
        }
        return S_OK;
    }

    // Starts at 1 for the creator, who must call Release; a registration adds to it.
    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};
    bool onWorker = false;
    IVrmlExEventOut* eventOut = nullptr;
    double stamp = -1.0;
    void* data = nullptr;
    float seen = 0.0f;

private:
    ZpTransactionManager* mManager;
};

TEST_F(VrmlExEventTest, AnObserverIsCalledOnTheTransactionThreadWithTheNewValue) {
    IUnknown* inObject = eventIn("f");
    IUnknown* outObject = eventOut("f");
    auto* in = as<IVrmlExEventInSFFloat>(inObject, IID_IVrmlExEventInSFFloat);
    auto* out = as<IVrmlExEventOut>(outObject, IID_IVrmlExEventOut);
    auto* observer = new Observer(manager());
    // Only its address matters: it must come back unchanged as the callback's user data.
    int tag = 0;
    EXPECT_EQ(out->advise(nullptr, &tag), E_FAIL);
    ASSERT_EQ(out->advise(observer, &tag), S_OK);
    ASSERT_EQ(in->setValue(2.5f), S_OK);
    // The callback has already happened, exactly once, when setValue returns; no pumping or
    // waiting is needed.
    EXPECT_EQ(observer->calls, 1);
    EXPECT_TRUE(observer->onWorker);
    // The observer is given the same interface pointer that advise was called on.
    EXPECT_EQ(observer->eventOut, out);
    // The field starts at -1, so the 0.0 was passed in by the callback.
    EXPECT_EQ(observer->stamp, 0.0);
    EXPECT_EQ(observer->data, &tag);
    EXPECT_EQ(observer->seen, 2.5f) << "the read inside sees the value sent";

    // The client lets go of both: the registration keeps them until the browser goes.
    out->Release();
    outObject->Release();
    // Gives up the creator's reference and notes what is left. At 0 the object would already be
    // deleted, so from here on the test does not touch observer again.
    ULONG kept = observer->Release();
    EXPECT_GE(kept, 1u);
    // Sends once more with neither object held by the client: the dispatch has to manage on the
    // registration's references alone.
    ASSERT_EQ(in->setValue(3.5f), S_OK);
    in->Release();
    inObject->Release();
}

// Counts its calls, nothing more.
class Tally : public IVrmlExEventOutObserver {
public:
    // Virtual because Release deletes through a Tally pointer, also when the object is a Counter.
    virtual ~Tally() = default;
    // Offers no interface at all, so advise has to work with the pointer as given and not depend
    // on a query.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Callback(IVrmlExEventOut*, double, void*) override {
        ++calls;
        return S_OK;
    }
    std::atomic<ULONG> refs{1};
    std::atomic<int> calls{0};
};

// Counts calls from the transaction thread while the client reads on its own.
class Counter final : public Tally {
public:
    HRESULT Callback(IVrmlExEventOut* value, double, void*) override {
        // Outside the accepted range, so a callback whose query or read failed is not counted.
        float fraction = -1.0f;
        IVrmlExEventOutSFFloat* typed = nullptr;
        if (value->QueryInterface(IID_IVrmlExEventOutSFFloat, reinterpret_cast<void**>(&typed)) == S_OK) {
            typed->getValue(&fraction);
            typed->Release();
        }
        if (fraction >= 0.0f && fraction <= 1.0f) ++calls;
        return S_OK;
    }
};

TEST_F(VrmlExEventTest, ATimeSensorsObserverFiresWhileTheClientReads) {
    IVrmlExNode* sensor = named("TS");
    ASSERT_NE(sensor, nullptr);
    IUnknown* object = nullptr;
    ASSERT_EQ(sensor->getEventOut(Text("fraction_changed"), &object), S_OK);
    auto* out = as<IVrmlExEventOutSFFloat>(object, IID_IVrmlExEventOutSFFloat);
    auto* counter = new Counter;
    ASSERT_EQ(out->advise(counter, nullptr), S_OK);
    // The client now holds two references, one from new and this one, which is why there are two
    // Release calls at the end.
    counter->AddRef();
    // The bound only catches a world that never runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int reads = 0;
    while (counter->calls < 5 && std::chrono::steady_clock::now() < deadline) {
        // Looks the node up again on each pass, so name lookups as well as field reads overlap
        // with the running sensor.
        IVrmlExNode* again = named("TS");
        float fraction = -1.0f;
        EXPECT_EQ(out->getValue(&fraction), S_OK);
        // A read taken in the middle of a cycle must still be a whole, valid fraction, which VRML
        // keeps between 0 and 1.
        EXPECT_TRUE(fraction >= 0.0f && fraction <= 1.0f) << fraction;
        again->Release();
        ++reads;
        // Lets the control's own messages through on this thread between reads.
        ZxUzpTestHost::pump();
    }
    EXPECT_GE(counter->calls, 5) << "after " << reads << " reads";
    counter->Release();
    counter->Release();
    out->Release();
    object->Release();
    sensor->Release();
}

// Observers are found by the field that sends: thousands on one field are looked at when
// that field sends, and an event of another field looks at its own observers only.
TEST_F(VrmlExEventTest, AFieldsManyObserversCostOnlyThatFieldsEvents) {
    constexpr int many = 20000;
    IUnknown* crowdedObject = eventOut("f");
    IUnknown* quietObject = eventOut("n");
    auto* crowded = as<IVrmlExEventOut>(crowdedObject, IID_IVrmlExEventOut);
    auto* quiet = as<IVrmlExEventOut>(quietObject, IID_IVrmlExEventOut);
    auto* crowd = new Tally;
    auto* one = new Tally;
    // The same observer is registered again and again. Registrations are not merged, so one event
    // must produce 20000 calls.
    for (int i = 0; i < many; ++i) ASSERT_EQ(crowded->advise(crowd, nullptr), S_OK);
    ASSERT_EQ(quiet->advise(one, nullptr), S_OK);
    IUnknown* crowdedIn = eventIn("f");
    IUnknown* quietIn = eventIn("n");
    auto* setF = as<IVrmlExEventInSFFloat>(crowdedIn, IID_IVrmlExEventInSFFloat);
    auto* setN = as<IVrmlExEventInSFInt32>(quietIn, IID_IVrmlExEventInSFInt32);

    ASSERT_EQ(setF->setValue(1.5f), S_OK);
    EXPECT_EQ(crowd->calls, many);
    EXPECT_EQ(one->calls, 0);

    // The search steps are the transaction thread's own.
    auto steps = [&] {
        uint64_t total = 0;
        // The total is fetched from inside the transaction thread, since the test's own thread
        // would not see that thread's counting.
        onWorker(scene(), [&] { total = ZpSearchSteps::total(); });
        return total;
    };
    constexpr int events = 50;
    // Taken after the write to f, so the steps spent on the crowd do not count towards the quiet
    // field.
    uint64_t const before = steps();
    // Sends 1 to 50, so each write differs from the value before it and from the field's default
    // of 0.
    for (int i = 0; i < events; ++i) ASSERT_EQ(setN->setValue(static_cast<uint32_t>(i + 1)), S_OK);
    uint64_t const looked = steps() - before;
    EXPECT_EQ(one->calls, events);
    EXPECT_EQ(crowd->calls, many) << "the crowded field sent nothing more";
    EXPECT_GT(looked, 0u) << "the dispatch counts the observers it looks at";
    // Allows 4 steps per event, 200 for the 50. Looking through the crowd as well would take at
    // least 50 * 20000 = 1,000,000.
    EXPECT_LE(looked, static_cast<uint64_t>(events) * 4) << "per event of the quiet field: " << looked / events;

    setF->Release();
    setN->Release();
    crowdedIn->Release();
    quietIn->Release();
    crowded->Release();
    quiet->Release();
    crowdedObject->Release();
    quietObject->Release();
    crowd->Release();
    one->Release();
}

TEST_F(VrmlExEventTest, ObjectsFromAClassFactoryOrADetachedBrowserFail) {
    IUnknown* in = eventIn("f");
    IUnknown* out = eventOut("mf");
    auto* typedIn = as<IVrmlExEventInSFFloat>(in, IID_IVrmlExEventInSFFloat);
    auto* typedOut = as<IVrmlExEventOutMFFloat>(out, IID_IVrmlExEventOutMFFloat);
    // Shows that the object works before the detach, so the failure afterwards is due to the
    // detach.
    ASSERT_EQ(typedIn->setValue(1.0f), S_OK);
    HMODULE library = LoadLibraryA(VX_AUTHORING_LIBRARY);
    auto detach = reinterpret_cast<VrmlExDetachBrowserProc>(GetProcAddress(library, "DetachVrmlExBrowser"));
    ASSERT_NE(detach, nullptr);
    ASSERT_EQ(detach(browser), S_OK);
    // The client's pointers stay valid after the detach and the calls fail cleanly; the objects
    // still have to be released as usual.
    EXPECT_EQ(typedIn->setValue(2.0f), E_FAIL);
    int32_t size = 0;
    EXPECT_EQ(typedOut->getSize(&size), E_FAIL);
    EXPECT_EQ(typedOut->advise(nullptr, nullptr), E_FAIL);
    typedIn->Release();
    typedOut->Release();
    in->Release();
    out->Release();
    // Matches the LoadLibraryA above and comes after the event objects obtained in this test have
    // been released.
    FreeLibrary(library);
}

}  // namespace
