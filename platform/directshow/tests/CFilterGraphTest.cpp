/*
 * Plays short movies through complete filter graphs and checks what reaches the renderers, how the
 * end is reported, how seeking works and which files are refused. A helper object builds the graph
 * through COM, takes the renderers first and then the file, and runs it until completion or a time
 * limit. The renderers must be in the graph before the file is rendered, because connecting its
 * source pin looks for filters that can take the data. The same helper serves as a fixture and,
 * for damaged files, as a fresh object per file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CFilterGraph.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "support/CountingRenderer.h"
#include "support/TestMovies.h"

namespace {

// A graph with the given renderers and the file's source, built without a clock so that
// every sample is presented as it arrives.
class Graph {
public:
    Graph() {
        CoInitialize(nullptr);
        // CoCreateInstance finds the graph class through this registration, so it has to come
        // first. Once it has succeeded, calls by later graphs return early.
        ZdsRegisterClasses();
        void* made = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made), S_OK);
        graph_ = static_cast<IGraphBuilder*>(made);
        graph_->QueryInterface(IID_IMediaControl, &made);
        control_ = static_cast<IMediaControl*>(made);
        graph_->QueryInterface(IID_IMediaEvent, &made);
        events_ = static_cast<IMediaEvent*>(made);
        graph_->QueryInterface(IID_IMediaSeeking, &made);
        seeking_ = static_cast<IMediaSeeking*>(made);
        graph_->QueryInterface(IID_IMediaFilter, &made);
        static_cast<IMediaFilter*>(made)->SetSyncSource(nullptr);
        static_cast<IMediaFilter*>(made)->Release();
    }
    ~Graph() {
        // Streaming ends before any filter is released, and all interfaces are given back before
        // CoUninitialize.
        control_->Stop();
        for (CountingRenderer* r : renderers_) r->Release();
        if (source_) source_->Release();
        seeking_->Release();
        events_->Release();
        control_->Release();
        graph_->Release();
        CoUninitialize();
    }

    CountingRenderer* addRenderer(CountingRenderer::Kind kind, const char16_t* name) {
        CountingRenderer* renderer = CountingRenderer::make(kind);
        EXPECT_EQ(graph_->AddFilter(renderer, name), S_OK);
        // The reference that make returned stays here until the destructor, so callers may use the
        // pointer for the graph's lifetime but must not release it.
        renderers_.push_back(renderer);
        return renderer;
    }

    HRESULT render(const std::string& path) {
        std::u16string wide = ZcText::widen(path.c_str());
        HRESULT hr = graph_->AddSourceFilter(wide.c_str(), u"Source", &source_);
        if (FAILED(hr)) return hr;
        IEnumPins* pins = nullptr;
        source_->EnumPins(&pins);
        IPin* pin = nullptr;
        // Only the source's first pin is rendered; in the test with pictures and a tone, both
        // renderers are fed through it.
        pins->Next(1, &pin, nullptr);
        pins->Release();
        hr = graph_->Render(pin);
        pin->Release();
        return hr;
    }

    // Runs until EC_COMPLETE, which comes within the hang limit.
    bool runToCompletion() {
        if (FAILED(control_->Run())) return false;
        long code = 0;
        // Running out of the 20000 ms gives no S_OK, and a run ended by an error or an abort gives
        // another code, so both count as failure.
        return events_->WaitForCompletion(20000, &code) == S_OK && code == EC_COMPLETE;
    }

    int filterCount() {
        IEnumFilters* filters = nullptr;
        graph_->EnumFilters(&filters);
        IBaseFilter* filter = nullptr;
        int count = 0;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
            ++count;
            filter->Release();
        }
        filters->Release();
        return count;
    }

    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IMediaEvent* events_ = nullptr;
    IMediaSeeking* seeking_ = nullptr;
    IBaseFilter* source_ = nullptr;
    std::vector<CountingRenderer*> renderers_;
};

// The test framework makes a new fixture for each test, so no graph or recorded sample carries
// over.
class GraphTest : public ::testing::Test, public Graph {};

TEST_F(GraphTest, EveryPictureArrivesAsPaddedBottomUpRows) {
    CountingRenderer* pictures = addRenderer(CountingRenderer::Kind::pictures, u"Pictures");
    ASSERT_EQ(render(TestMovies::pictures(99, 75)), S_OK);
    ASSERT_TRUE(runToCompletion());
    std::vector<CountingRenderer::Seen> seen = pictures->seen();
    ASSERT_EQ(seen.size(), 30u);
    for (size_t i = 0; i < seen.size(); ++i) {
        // Pictures are 500000 units (50 ms) apart, so the 30 pictures last 1.5 s.
        EXPECT_EQ(seen[i].start, static_cast<REFERENCE_TIME>(i) * 500000) << i;
        // A row of 99 pixels takes 297 bytes, padded to 300 to reach a multiple of 4; 75 rows make
        // 22500 bytes.
        EXPECT_EQ(seen[i].length, 300 * 75) << i;
    }
}

TEST_F(GraphTest, TheEndComesOnceEveryConnectedRendererEnded) {
    CountingRenderer* pictures = addRenderer(CountingRenderer::Kind::pictures, u"Pictures");
    CountingRenderer* sound = addRenderer(CountingRenderer::Kind::sound, u"Sound");
    ASSERT_EQ(render(TestMovies::picturesAndTone()), S_OK);
    ASSERT_TRUE(runToCompletion());
    EXPECT_EQ(pictures->seen().size(), 30u);
    long bytes = 0;
    for (const auto& s : sound->seen()) bytes += s.length;
    // 22050 samples a second of 2 bytes for 1.5 s make 66150 bytes; the tolerance of 4410 bytes is
    // a tenth of a second.
    EXPECT_NEAR(bytes, 22050 * 2 * 1.5, 22050 * 2 * 0.1);
    long code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    // Waiting for completion leaves the event in the queue. It is there exactly once, although two
    // renderers ended: the second call, with no time to wait, finds nothing and gives E_ABORT.
    EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(events_->GetEvent(&code, &p1, &p2, 0), E_ABORT);
}

TEST_F(GraphTest, StreamsNobodyTakesAreLeftOutAndNothingTakenCannotRender) {
    addRenderer(CountingRenderer::Kind::sound, u"Sound");
    EXPECT_EQ(render(TestMovies::pictures(64, 48)), VFW_E_CANNOT_RENDER);
    // The decoder tried in between does not stay behind.
    EXPECT_EQ(filterCount(), 2);
}

TEST_F(GraphTest, SeekingInFramesStartsAtThatPicture) {
    CountingRenderer* pictures = addRenderer(CountingRenderer::Kind::pictures, u"Pictures");
    ASSERT_EQ(render(TestMovies::pictures(64, 48)), S_OK);
    ASSERT_EQ(seeking_->IsFormatSupported(&TIME_FORMAT_FRAME), S_OK);
    // The format is set before the duration and position are used, since both are then counted in
    // pictures: 30 and 10 instead of 100-ns units.
    ASSERT_EQ(seeking_->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    LONGLONG frames = 0;
    ASSERT_EQ(seeking_->GetDuration(&frames), S_OK);
    EXPECT_EQ(frames, 30);
    LONGLONG position = 10;
    ASSERT_EQ(seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_TRUE(runToCompletion());
    std::vector<CountingRenderer::Seen> seen = pictures->seen();
    ASSERT_EQ(seen.size(), 20u);
    // Sample times still count from the start of the media after a seek: picture 10 starts at 10 *
    // 500000, and 30 - 10 = 20 pictures follow.
    EXPECT_EQ(seen.front().start, 5000000);
}

TEST_F(GraphTest, SourcesNeedAReadableFileOfABoundedName) {
    EXPECT_EQ(render(TestMovies::folder() + "/missing.avi"), VFW_E_NOT_FOUND);
    // A name of 5000 characters is refused with the same code as a missing file.
    EXPECT_EQ(render(std::string(5000, 'a')), VFW_E_NOT_FOUND);
}

std::string damaged(const std::string& from, const char* name, const std::function<void(std::string&)>& damage) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    damage(bytes);
    std::string path = TestMovies::folder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Damaged files either cannot render or play to their end: never a crash or a hang.
TEST(DamagedGraphTest, DamagedFilesFailOrPlayToTheirEnd) {
    std::string good = TestMovies::picturesAndTone();
    struct Case {
        std::string path;
        bool renders;
    };
    // The files that still render keep their beginning: one loses its second half, the other has
    // 2000 bytes overwritten from a third of the way in. That overwrite stays within the string
    // only if the movie has about 3000 bytes or more.
    const Case cases[] = {
        {damaged(good, "empty.avi", [](std::string& b) { b.clear(); }), false},
        {damaged(good, "garbage.avi", [](std::string& b) { for (size_t i = 0; i < b.size(); ++i) b[i] = char(i * 131 + 7); }), false},
        {damaged(good, "truncated.avi", [](std::string& b) { b.resize(b.size() / 2); }), true},
        {damaged(good, "scribbled.avi", [](std::string& b) { for (size_t i = b.size() / 3; i < b.size() / 3 + 2000; ++i) b[i] = char(i * 13); }), true},
        // Layer-3 sound whose format changes midway.
        {std::string(ZDS_FUZZ_REGRESSIONS) + "/layer3-format-change.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Graph graph;
        graph.addRenderer(CountingRenderer::Kind::pictures, u"Pictures");
        graph.addRenderer(CountingRenderer::Kind::sound, u"Sound");
        HRESULT hr = graph.render(c.path);
        EXPECT_EQ(SUCCEEDED(hr), c.renders) << std::hex << hr;
        if (SUCCEEDED(hr)) {
            // Only reaching the end is required; how much of a damaged file arrives is left open.
            EXPECT_TRUE(graph.runToCompletion());
        }
    }
}

}  // namespace
