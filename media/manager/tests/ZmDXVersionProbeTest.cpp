/*
 * Checks what the version probe answers for a simulated system and that it works the answer out
 * once. SystemScope sets a Windows version and, if wanted, registers a stub class factory under
 * the filter graph's class id; a probe made inside that scope then reads both. The remaining tests
 * call one probe repeatedly or from two threads and compare the answers and the probe count.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZcCom.h"
#include "ZmDXVersionProbe.h"
#include "ZsVersion.h"

namespace {

// The stub has to be registered under the very class id the probe tries to create, or the filter
// graph would count as absent.
constexpr CLSID kFilterGraph{0xE436EBB3, 0x524F, 0x11CE,
                             {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Any object will do as the filter graph: the probe only asks whether one can be made.
class StubObject final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        // The object starts with one reference for its creator, and each pointer handed out adds
        // another.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

class StubGraphFactory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    // The factory is a member of SystemScope and dies with it, so its reference counts are
    // constants and Release() must not delete it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
        auto* object = new StubObject();
        HRESULT result = object->QueryInterface(iid, out);
        // Gives up the creator's reference: the count goes from 1 to 2 in QueryInterface and back
        // to 1 here, leaving the caller as sole owner. The caller's Release() then deletes the
        // object.
        object->Release();
        return result;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The system the probe sees: a Windows version, and a filter graph class while it lives.
class SystemScope {
public:
    SystemScope(DWORD major, DWORD minor, DWORD build, DWORD platform, bool directShow) {
        ZsVersion::set(major, minor, build, platform);
        if (directShow) {
            CoInitialize(nullptr);
            registered_ = SUCCEEDED(CoRegisterClassObject(kFilterGraph, &factory_,
                                                          CLSCTX_INPROC_SERVER, 0, &cookie_));
        }
    }
    ~SystemScope() {
        if (registered_) {
            // The class is revoked while COM is still initialised and before factory_ is
            // destroyed, so COM is not left with a pointer to a dead factory.
            CoRevokeClassObject(cookie_);
            CoUninitialize();
        }
        ZsVersion::reset();
    }
    bool registered() const { return registered_; }

private:
    StubGraphFactory factory_;
    DWORD cookie_ = 0;
    bool registered_ = false;
};

struct VersionCase {
    const char* name;
    DWORD major, minor, build, platformId;
    bool directShow;
    unsigned long dx, platform, show;
};

TEST(ZmDXVersionProbeTest, AnswersFollowTheSystemVersionAndTheFilterGraph) {
    // The filter graph is judged apart from the version: NT 3.51 answers 0 for version and
    // platform and still 1 for the graph. In the last row the build is 0x04000549, and only its
    // low part, 1353, may count; compared whole it would look far newer than 1353.
    const VersionCase cases[] = {
        {"NT 5.0", 5, 0, 2195, 2, false, 0x501, 2, 0},
        {"NT 5.0 with a filter graph", 5, 0, 2195, 2, true, 0x501, 2, 1},
        {"NT 4 without DirectInput", 4, 0, 1381, 2, false, 0x200, 2, 0},
        {"NT 3.51", 3, 51, 1057, 2, true, 0, 0, 1},
        {"95 build 1353", 4, 0, 1353, 1, false, 0x100, 1, 0},
        {"95 build 1354", 4, 10, 1354, 1, false, 0x501, 1, 0},
        {"95 build 1353 with high bits", 4, 0, 0x04000000 | 1353, 1, true, 0x100, 1, 1},
    };
    for (const VersionCase& c : cases) {
        SystemScope system(c.major, c.minor, c.build, c.platformId, c.directShow);
        ASSERT_EQ(system.registered(), c.directShow) << c.name;
        // A fresh probe for each row, because a probe keeps its first answer. It is made after the
        // scope, so it sees that row's system.
        ZmDXVersionProbe probe;
        ZmDXVersionProbe::Answer answer = probe.get();
        EXPECT_EQ(answer.dxVersion, c.dx) << c.name;
        EXPECT_EQ(answer.platform, c.platform) << c.name;
        EXPECT_EQ(answer.directShow, c.show) << c.name;
    }
}

TEST(ZmDXVersionProbeTest, TheFirstAnswerStaysAfterTheSystemChanges) {
    ZmDXVersionProbe probe;
    {
        SystemScope system(4, 0, 1381, 2, false);
        EXPECT_EQ(probe.get().dxVersion, 0x200u);
    }
    // The simulated system ended with the block above, so 0x200 can now come only from the kept
    // answer.
    EXPECT_EQ(probe.get().dxVersion, 0x200u);
    EXPECT_EQ(probe.probeCount(), 1);
}

TEST(ZmDXVersionProbeTest, ConcurrentCallersShareOneProbe) {
    ZmDXVersionProbe probe;
    std::vector<ZmDXVersionProbe::Answer> answers(2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i) {
        // The vector already has its two elements, so each thread writes to its own one and
        // nothing is reallocated meanwhile.
        threads.emplace_back([&probe, &answers, i] { answers[i] = probe.get(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(probe.probeCount(), 1);
    EXPECT_EQ(answers[0].dxVersion, answers[1].dxVersion);
    EXPECT_EQ(answers[0].platform, answers[1].platform);
    EXPECT_EQ(answers[0].directShow, answers[1].directShow);

    // The free function is called from two threads as well. The version is the machine's own here,
    // so only agreement can be checked.
    unsigned long dx[2] = {}, platform[2] = {}, show[2] = {};
    std::thread other([&] { GetDXAndWin32Version(&dx[1], &platform[1], &show[1]); });
    GetDXAndWin32Version(&dx[0], &platform[0], &show[0]);
    other.join();
    EXPECT_EQ(dx[0], dx[1]);
    EXPECT_EQ(platform[0], platform[1]);
    EXPECT_EQ(show[0], show[1]);
}

}  // namespace
