// The NoRender back-end loaded by name: a view that frames without drawing, objects that
// build, pick and collide, and its entry under the renderer key.
#include <map>
#include <memory>

#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelMaterial.h"
#include "KelPicker.h"
#include "KelView.h"
#include "ZptLibrary.h"
#include "ZsWin32.h"
#include "ZsWindowFixture.h"

namespace {

// Must match the key that the back-end's own registration writes, since the test reads the
// registry directly.
constexpr const char* kKey = "SOFTWARE\\Halvorn\\KelRenderer\\1.0\\NoRender";

class KelNoRenderTest : public ZsWindowFixture {
protected:
    // Each test loads the library afresh and gets the factory through its exported name, as no
    // back-end symbol is linked here. The fixture's own set-up runs first.
    void SetUp() override {
        ZsWindowFixture::SetUp();
        library.reset(ZptLibrary::open("kel11_norender"));
        ASSERT_NE(library, nullptr);
        factory = static_cast<KelFactory*>(library->symbol("StaticKelFactory"));
        ASSERT_NE(factory, nullptr);
    }
    // Unloading the library takes the factory and the code of its objects with it, so a test
    // releases what it made before it ends.
    void TearDown() override {
        library.reset();
        ZsWindowFixture::TearDown();
    }

    // The caller owns the one reference the factory gives out and must release it. A type id that
    // builds another class comes back as null from the cast.
    template <class T>
    T* make(int typeId) {
        KelObject* object = factory->create(typeId);
        EXPECT_NE(object, nullptr) << typeId;
        return dynamic_cast<T*>(object);
    }

    std::unique_ptr<ZptLibrary> library;
    KelFactory* factory = nullptr;
};

TEST_F(KelNoRenderTest, FactoryAnswersLikeABackEnd) {
    EXPECT_TRUE(factory->isWorkable());
    EXPECT_EQ(factory->getVersion(), 0x160001u);
    // An older request is accepted and a newer one refused: 0x160000 lies just below the
    // back-end's own 0x160001, and 0x160002 just above.
    EXPECT_TRUE(factory->isCompatible(0x160000u));
    EXPECT_FALSE(factory->isCompatible(0x160002u));
    // The range starts at an invalid id so that refusals are covered too: create must return null
    // exactly where isSupported says no.
    for (int id = -1; id <= 20; ++id) {
        KelObject* object = factory->create(id);
        EXPECT_EQ(object != nullptr, factory->isSupported(id)) << id;
        if (!object) continue;
        EXPECT_EQ(object->getTypeId(), id);
        EXPECT_EQ(object->getRefCount(), 1);
        object->release();
    }
}

TEST_F(KelNoRenderTest, FramesDrawNothingAndPickingWorks) {
    HWND window = topLevel(50, 50, 160, 120, WS_POPUP | WS_VISIBLE);
    std::map<HWND, uint32_t> colours{{window, 0x336699}};
    paintInColours(colours);
    ZsTestDriver::pumpUntilIdle();
    int w = 0, h = 0;
    // The painted window is read before any rendering and serves as the reference for the
    // comparison after present.
    const std::vector<uint32_t> before = ZsTestDriver::readClient(window, w, h);
    ASSERT_FALSE(before.empty());

    KelView* view = make<KelView>(1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->init(window, 0, 1), 0);
    EXPECT_EQ(view->setViewport(160, 120, 0, 0), 0);

    // A unit square in the z = 0 plane.
    KelCoordinates* coordinates = make<KelCoordinates>(5);
    // The corners lie at plus and minus 0.4, so the picking ray at (0.1, 0.1) passes inside the
    // outline.
    const float square[] = {-0.4f, -0.4f, 0, 0.4f, -0.4f, 0, 0.4f, 0.4f, 0, -0.4f, 0.4f, 0};
    coordinates->setData(square, 4);
    KelFaceSet* faceSet = make<KelFaceSet>(7);
    faceSet->setCoordinates(coordinates);
    // The test gives up its own reference here, so the face set has to keep the coordinates alive
    // for the drawing and picking below.
    coordinates->release();
    // The -1 closes the face, which is why four corners need a count of five.
    const int index[] = {0, 1, 2, 3, -1};
    faceSet->setCoordIndex(index, 5);
    KelMaterial* material = view->createMaterial();
    ASSERT_NE(material, nullptr);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    view->beginFrame();
    view->startRender();
    view->setMatrix(identity);
    view->setMaterial(material);
    view->prepareDraw(0, 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i) view->drawFaceSet(0, faceSet);
    EXPECT_TRUE(view->finishRender());
    EXPECT_TRUE(view->present());
    ZsTestDriver::pumpUntilIdle();
    // Every pixel must still equal the earlier reading, although a full frame with three draws was
    // finished and presented.
    EXPECT_EQ(ZsTestDriver::readClient(window, w, h), before);

    KelPicker* picker = make<KelPicker>(18);
    // The ray starts at z = 5 and runs down the z axis with a direction of length one. It meets
    // the plane z = 0 after 5 units, well inside the starting limit of 100.
    const float origin[3] = {0.1f, 0.1f, 5.0f};
    const float direction[3] = {0.0f, 0.0f, -1.0f};
    float distance = 100.0f;
    EXPECT_TRUE(picker->intersect(faceSet, origin, direction, &distance));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    float texCoord[2], normal[3];
    EXPECT_TRUE(picker->getHitDetails(texCoord, normal));
    // The sign is dropped because either side of the square may supply the normal.
    EXPECT_NEAR(std::abs(normal[2]), 1.0f, 1e-4f);

    float low = 0, high = 0, contact[3] = {};
    EXPECT_TRUE(faceSet->collide(view, 1, &low, &high, contact));

    picker->release();
    faceSet->release();
    material->release();
    view->release();
}

TEST_F(KelNoRenderTest, RegistersItsPathOnly) {
    auto registerServer = reinterpret_cast<HRESULT (*)()>(library->symbol("DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<HRESULT (*)()>(library->symbol("DllUnregisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    char path[512] = {};
    DWORD type = 0, size = sizeof path;
    EXPECT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    // The value is stored without a null, so the string is built from the returned size. Only the
    // part after the last slash is compared, as the folder depends on where the library was loaded
    // from.
    std::string file(path, size);
    EXPECT_EQ(file.substr(file.rfind('/') + 1), "libkel11_norender.so");
    // The first query replaced size with the length of the path, so the full buffer size is
    // restored.
    size = sizeof path;
    EXPECT_NE(RegQueryValueExA(key, "UIName", nullptr, &type, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // The key is already gone, so a second removal fails when it tries to open it.
    EXPECT_EQ(unregisterServer(), E_FAIL);
}

}  // namespace
