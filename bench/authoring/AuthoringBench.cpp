// An SFVec3f through the authoring server: set on this (the user-interface) thread with its
// observer fired on the transaction thread before the call returns, beside the same field
// set on the transaction thread through the engine's setter and through the server inline.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "HVPRORARALib.h"
#include "SField.h"
#include "VbString.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneAPI.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZcCom.h"
#include "ZsWin32.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

// Lives inside World as a plain member, so the reference counts below are constants: no Release
// can reach zero and delete it. The count is atomic because Callback runs on the transaction
// thread while BM_RoundTrip reads it on its own.
class Counter final : public IVrmlExEventOutObserver {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Callback(IVrmlExEventOut*, double, void*) override {
        // Relaxed order is enough, since the number stands alone and publishes no other data.
        calls.fetch_add(1, std::memory_order_relaxed);
        return S_OK;
    }
    std::atomic<long> calls{0};
};

// One world with a Transform T, its event-in and observed event-out; lives for the run.
struct World {
    World() {
        // The last argument 0 leaves a value already set in the environment alone.
        setenv("HALVORN_DISPLAY", "headless", 0);
        folder = fs::temp_directory_path() / ("vx_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the control is given its path.
        std::ofstream(folder / "bench.wrl") << "#VRML V2.0 utf8\nDEF T Transform { }\n";
        control = host.create();
        BSTR source = zxBstr((folder / "bench.wrl").string());
        control.uzp->put_SRC(source);
        SysFreeString(source);
        control.activate(&host.site);
        IUnknown* unknown = nullptr;
        control.uzp->getVrmlExBrowser(&unknown);
        unknown->QueryInterface(IID_IVrmlExBrowser, reinterpret_cast<void**>(&browser));
        unknown->Release();
        // Node T can be looked up only once the world has loaded, so this wait has to come before
        // getNode.
        ZxUzpTestHost::waitForWorld(control);
        BSTR name = zxBstr("T");
        browser->getNode(name, &node);
        SysFreeString(name);
        IUnknown* object = nullptr;
        BSTR field = zxBstr("translation");
        // The same field name serves both lookups, so the string is freed only after getEventOut.
        node->getEventIn(field, &object);
        object->QueryInterface(IID_IVrmlExEventInSFVec3f, reinterpret_cast<void**>(&in));
        object->Release();
        node->getEventOut(field, &object);
        object->QueryInterface(IID_IVrmlExEventOut, reinterpret_cast<void**>(&out));
        object->Release();
        SysFreeString(field);
        out->advise(&counter, nullptr);
        scene = control.host->scene()->getSceneAPI();
        void* reserved = nullptr;
        // Yields the engine's own node behind the COM object, which BM_DirectSet needs to bypass
        // the server.
        node->reserved(&reserved);
        sceneNode = static_cast<ZpNode*>(reserved);
    }

    // Runs f on the transaction thread and answers how long f took there.
    template <class F>
    double timedOnWorker(F f) {
        class Run final : public ZpTransaction {
        public:
            explicit Run(F& f) : mF(f) {}
            uint32_t execute() override {
                // The clock starts and stops inside execute, so queueing and the switch between
                // threads stay out of the result.
                auto start = std::chrono::steady_clock::now();
                mF();
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return 0x20000000u;
            }
            double seconds = 0.0;

        private:
            // Refers to timedOnWorker's own parameter, which is valid only because the submit
            // waits until the work is done.
            F& mF;
        };
        auto* run = new Run(f);
        // This reference keeps run alive after the transaction manager is through with it; seconds
        // must be copied out before unref, which may delete it.
        run->ref();
        scene->getTransactionManager()->submitTransaction(run, 1, ZpTransactionManager::kRender);
        double seconds = run->seconds;
        run->unref();
        return seconds;
    }

    fs::path folder;
    ZxUzpTestHost host;
    ZxUzp control;
    IVrmlExBrowser* browser = nullptr;
    IVrmlExNode* node = nullptr;
    IVrmlExEventInSFVec3f* in = nullptr;
    IVrmlExEventOut* out = nullptr;
    Counter counter;
    ZpSceneAPI* scene = nullptr;
    ZpNode* sceneNode = nullptr;
};

World& world() {
    // Built on the first call and shared by the three benchmarks; held by pointer and not deleted,
    // so no destructor runs at exit.
    static World* shared = new World;
    return *shared;
}

void BM_RoundTrip(benchmark::State& state) {
    World& w = world();
    float value[3] = {0.0f, 1.0f, 2.0f};
    for (auto _ : state) {
        long before = w.counter.calls.load(std::memory_order_relaxed);
        value[0] += 1.0f;
        w.in->setValue(value);
        // Exactly one more call must have arrived by the time setValue returns: a late, missing or
        // doubled callback fails the benchmark.
        if (w.counter.calls.load(std::memory_order_relaxed) != before + 1) state.SkipWithError("observer not fired");
    }
}
BENCHMARK(BM_RoundTrip)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DirectSet(benchmark::State& state) {
    World& w = world();
    ZpNodeData* data = w.sceneNode->getNodeData();
    // Looked up once, outside the loop, so that the search by name is not timed.
    short index = static_cast<short>(data->getFieldIndex(VbString("translation"), 1, 0));
    float x = 0.0f;
    for (auto _ : state) {
        state.SetIterationTime(w.timedOnWorker([&] {
            auto* field = static_cast<SField<ZptVec3f>*>(data->getField(index));
            // The first component grows with each set, (1, 1, 2) then (2, 1, 2), so successive
            // values differ.
            field->setValue(data, index, ZptVec3f(x += 1.0f, 1.0f, 2.0f));
        }));
    }
}
// With manual time only the seconds passed to SetIterationTime count, not the wait for the
// transaction thread.
BENCHMARK(BM_DirectSet)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ComInline(benchmark::State& state) {
    World& w = world();
    float value[3] = {0.0f, 1.0f, 2.0f};
    for (auto _ : state) {
        // The same call as in BM_RoundTrip, but made on the transaction thread, so the gap between
        // the two results is mostly the cost of crossing threads.
        state.SetIterationTime(w.timedOnWorker([&] {
            value[0] += 1.0f;
            w.in->setValue(value);
        }));
    }
}
BENCHMARK(BM_ComInline)->UseManualTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
