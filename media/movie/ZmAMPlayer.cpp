#include "ZmAMPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ZcText.h"
#include "ZdsDirectShow.h"
#include "ZmAMReferenceClock.h"
#include "ZmActiveEvent.h"
#include "ZmAudioRendererNode.h"
#include "ZmBasicClock.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmInputConnectable.h"
#include "ZmLog.h"
#include "ZmManager.h"
#include "ZmMediaNaming.h"
#include "ZmOutputConnectable.h"
#include "ZmPrefetchCompleteEvent.h"
#include "ZmPullDataSource.h"
#include "ZmRendererFilter.h"
#include "ZmTimeBase.h"
#include "ZmWin32TimeBase.h"
#include "ZptGateLock.h"

namespace {

constexpr uint32_t kForever = 0xffffffffu;
constexpr uint32_t kDataPollMs = 250;
constexpr uint32_t kEventPollMs = 100;

template <class T>
void releaseAndClear(T*& pointer) {
    if (pointer) pointer->Release();
    pointer = nullptr;
}

// The time source the manager's master time base reads, or null.
ZmTimeSource* managerTimeSource(ZmManager* manager) {
    auto* timeBase = manager ? dynamic_cast<ZmWin32TimeBase*>(manager->getMasterTimeBase()) : nullptr;
    return timeBase ? timeBase->getTimeSource() : nullptr;
}

// The graph clock's time and clock's media time at one moment; false when the graph clock
// cannot be read.
bool readClocksTogether(IReferenceClock* graphClock, ZmBasicClock* clock, REFERENCE_TIME* now, double* media) {
    // A clock moved by hand (a snapshot's) may jump whole steps between two readings: the
    // pair counts only when the graph's clock reads the same around the media time.
    constexpr REFERENCE_TIME kSameMoment = 10000;  // 1 ms
    constexpr int kTries = 100;
    REFERENCE_TIME after = 0;
    for (int i = 0; i < kTries; ++i) {
        if (FAILED(graphClock->GetTime(now))) return false;
        *media = clock->getMediaTime().getValue();
        if (FAILED(graphClock->GetTime(&after))) return false;
        if (after - *now < kSameMoment) return true;
    }
    return true;
}

}  // namespace

ZmAMPlayer::ZmAMPlayer(ZmManager* manager, ZmDataSource* source) : ZmAMPlayer(manager, source, true) {}

ZmAMPlayer::ZmAMPlayer(ZmManager* manager, ZmDataSource* source, bool startPlayerThread)
    : ZmPlayer(manager, source) {
    gate_ = new (std::nothrow) ZptGateLock();
    if (gate_) gate_->open();
    if (startPlayerThread) startThread();
}

ZmAMPlayer::~ZmAMPlayer() {
    closing_ = 1;
    waitAndShutdown();
    for (char* name : outputNames_) std::free(name);
}

long ZmAMPlayer::filterGateWait() {
    if (!gate_) return ZM_OK;
    return gate_->wait(kGateWaitMs) == ZPT_OK ? ZM_OK : ZM_FAIL;
}

void ZmAMPlayer::run() { runTurns(); }

namespace {

// A thread of the player pool keeps its apartment for its life: the graphs built on it are
// driven later from whichever thread of the pool is free.
thread_local bool tApartmentEntered = false;

}  // namespace

bool ZmAMPlayer::turn(uint32_t& waitMs) {
    if (onPool() && !tApartmentEntered) tApartmentEntered = SUCCEEDED(CoInitialize(nullptr));
    lock();
    ZmNodeState state = getCurrentState();
    waitMs = kForever;
    bool leave = false;
    if (state == UNINITIALIZED) {
        setCurrentState(INITIALIZING);
        unlock();
        if (FAILED(CoInitialize(nullptr))) {
            catastrophicError(1088);
            return false;
        }
        if (onPool()) {
            // The thread's own apartment stays; the player's turns may move between threads.
            CoUninitialize();
        } else {
            comInitialised_ = 1;
        }
        if (dataSource_) {
            dataSource_->connect();
            dataSource_->start();
        }
        lock();
        state = INITIALIZING;
    }
    if (state == INITIALIZING) {
        auto* pull = dynamic_cast<ZmPullDataSource*>(dataSource_);
        if (pull && !pull->dataAvailable()) {
            waitMs = kDataPollMs;
        } else {
            unlock();
            leave = !buildGraph();
            lock();
        }
    } else if (state == PREFETCHING) {
        if (!ownPrefetch_) {
            pauseFilterGraph();
            ownPrefetch_ = 1;
        }
        if (prefetchComplete()) {
            setCurrentState(PREFETCHED);
            pauseFilterGraph();
            postEvent(new ZmPrefetchCompleteEvent(this));
        }
    } else if (state == STARTED) {
        waitMs = runStarted();
    }
    unlock();
    return !leave;
}

bool ZmAMPlayer::buildGraph() {
    // Only a pull source names a local file; a push source cannot be played here.
    auto* pull = dynamic_cast<ZmPullDataSource*>(dataSource_);
    if (!pull) {
        ZmLog::postDebug("ZmAMPlayer: the source is not a pull source");
        catastrophicError(ZM_FAIL);
        return false;
    }
    const char* file = pull->getLocalFileName();
    // Building the graph reads the file, which may have come since the turn began.
    const ZmMediaNaming naming(dataSource_);
    std::free(localFileName_);
    localFileName_ = file ? strdup(file) : nullptr;
    if (!CreateGraphBuilder()) {
        catastrophicError(1090);
        return false;
    }
    if (!AddSourceFilter()) {
        catastrophicError(1091);
        return false;
    }
    void* made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ZmAMAudio, nullptr, CLSCTX_INPROC_SERVER, IID_IZmRendererFilter, &made)) &&
        made) {
        audioRenderer_ = static_cast<IZmRendererFilter*>(made);
        made = nullptr;
        audioPresent_ = SUCCEEDED(audioRenderer_->QueryInterface(IID_IBaseFilter, &made)) && made;
        audioFilter_ = static_cast<IBaseFilter*>(made);
    }
    made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ZmAMVideo, nullptr, CLSCTX_INPROC_SERVER, IID_IZmRendererFilter, &made)) &&
        made) {
        videoRenderer_ = static_cast<IZmRendererFilter*>(made);
        made = nullptr;
        videoPresent_ = SUCCEEDED(videoRenderer_->QueryInterface(IID_IBaseFilter, &made)) && made;
        videoFilter_ = static_cast<IBaseFilter*>(made);
    }
    if (!audioPresent_ && !videoPresent_) {
        catastrophicError(1089);
        return false;
    }
    long added = addRenderers();
    if (added == ZM_CANNOT_RENDER || added == ZM_FAIL) {
        catastrophicError(added);
        return false;
    }
    updateDurationFromMedia();
    initializeOutputConnectable();
    ZmResult outcome = audioPresent_ && videoPresent_ ? ZM_BUILT_BOTH
                       : audioPresent_               ? ZM_BUILT_AUDIO
                       : videoPresent_               ? ZM_BUILT_VIDEO
                                                     : ZM_CANNOT_RENDER;
    if (outcome == ZM_CANNOT_RENDER) {
        catastrophicError(ZM_CANNOT_RENDER);
        return false;
    }
    lock();
    updateGraphLoops();
    postEvent(new ZmInitializedEvent(this, outcome));
    setCurrentState(STOPPED);
    unlock();
    return true;
}

uint32_t ZmAMPlayer::runStarted() {
    if (ownEnd_) return kForever;
    ZmBasicClock* clock = getClock();
    if (clock->getRate() == 0.0f) {
        if (graphRunning_) {
            pauseFilterGraph();
            graphRunning_ = 0;
        }
        return kForever;
    }
    double stall = (clock->getMediaTime() - clock->getSyncTime() - startLatency_).getValue() * 1000.0;
    // The graph runs a look-ahead before the clip's start, on the start's time: its sound is
    // then in the device in time to start on its sample, and its pictures wait for theirs.
    // Sound alone is decoded earlier still, and waits for the renderer's look-ahead.
    ZmManager* manager = getManager();
    const double lookAhead =
        manager ? (videoPresent_ ? manager->soundLookAhead() : manager->soundDecodeLead()) * 1000.0 : 0.0;
    if (static_cast<long long>(stall - lookAhead) > 0) return static_cast<uint32_t>(stall - lookAhead);
    ZmTimeBase* timeBase = clock->getTimeBase();
    if (timeBase && timeBase->getRefTime() >= clock->getStopTime()) {
        pauseFilterGraph();
        ownEnd_ = 1;
        handleStopTime(this);
        graphRunning_ = 0;
        return kForever;
    }
    if (restsLooped_) {
        // Only the stop time is left to look out for.
        if (!timeBase || clock->getStopTime() == ZmTime::maxTime()) return kForever;
        double left = std::ceil((clock->getStopTime() - timeBase->getRefTime()).getValue() * 1000.0);
        return static_cast<uint32_t>(std::clamp(left, 1.0, double(kForever - 1)));
    }
    if (!graphRunning_) {
        // A movie's lap ends with its last picture, shown only once the clock is there: the
        // next lap's sound comes after that. Sound alone goes in as fast as the renderer takes
        // it, so its next lap is there before the clock passes the end of the last.
        for (short i = 0; i < outputCount_; ++i) {
            ZmInputConnectable* input = outputs_[i] ? outputs_[i]->connectedTo() : nullptr;
            if (auto* renderer = input ? dynamic_cast<ZmAudioRendererNode*>(input->getNode()) : nullptr)
                renderer->setLapsWaitForClock(videoPresent_ != 0);
        }
        if (stall <= 0 || startFilterGraphAt(clock->getStartRefTime()) != ZM_OK) runGraphOnClock();
        graphRunning_ = 1;
        activeDue_ = 1;
    }
    if (activeDue_) {
        // Active at the start itself, not when its sound began to go in.
        if (static_cast<long long>(stall) > 0) return static_cast<uint32_t>(std::min<double>(stall, kEventPollMs));
        activeDue_ = 0;
        postEvent(new ZmActiveEvent(this));
    }
    if (!mediaEvent_) return kEventPollMs;
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (mediaEvent_->GetEvent(&code, &param1, &param2, 0) == E_ABORT) return kEventPollMs;
    if (code == EC_COMPLETE) {
        pauseFilterGraph();
        if (loop_ && rendererLoopsClip()) {
            // Decoding the clip again would only be thrown away: the renderer has it whole.
            restsLooped_ = 1;
        } else if (loop_) {
            seekFilterGraph(ZmTime::zero());
            startNextLap();
        } else {
            ownEnd_ = 1;
            graphRunning_ = 0;
            handleEOM(this);
        }
    }
    mediaEvent_->FreeEventParams(code, param1, param2);
    return kEventPollMs;
}

void ZmAMPlayer::updateGraphLoops() {
    const bool wanted = loop_ && videoPresent_ && !audioPresent_ && duration_ > ZmTime::zero();
    if (!graphBuilder_ || wanted == (graphLoops_ != 0)) return;
    // A graph that leaves off looping does so in the lap the clock is in.
    if (graphLoops_) laps_ = std::max(laps_, lapsOnClock());
    std::vector<IZdsLooping*> decoders;
    IEnumFilters* filters = nullptr;
    if (SUCCEEDED(graphBuilder_->EnumFilters(&filters)) && filters) {
        IBaseFilter* filter = nullptr;
        while (filters->Next(1, &filter, nullptr) == S_OK) {
            void* made = nullptr;
            if (SUCCEEDED(filter->QueryInterface(IID_IZdsLooping, &made)) && made)
                decoders.push_back(static_cast<IZdsLooping*>(made));
            filter->Release();
        }
        filters->Release();
    }
    bool looping = wanted && !decoders.empty();
    for (IZdsLooping* decoder : decoders)
        if (looping && FAILED(decoder->SetLooping(TRUE))) looping = false;
    // A decoder that cannot loop ends each lap, and the player starts the next.
    if (!looping)
        for (IZdsLooping* decoder : decoders) decoder->SetLooping(FALSE);
    for (IZdsLooping* decoder : decoders) decoder->Release();
    graphLoops_ = looping ? 1 : 0;
}

long ZmAMPlayer::lapsOnClock() {
    const double lap = duration_.getValue();
    if (!(lap > 0)) return 0;
    const double passed = std::floor(getClock()->getMediaTime().getValue() / lap);
    return passed > 0 && passed < 1e15 ? static_cast<long>(passed) : 0;
}

bool ZmAMPlayer::rendererLoopsClip() {
    if (videoPresent_ || outputCount_ < 1) return false;
    for (short i = 0; i < outputCount_; ++i) {
        ZmInputConnectable* input = outputs_[i] ? outputs_[i]->connectedTo() : nullptr;
        auto* renderer = input ? dynamic_cast<ZmAudioRendererNode*>(input->getNode()) : nullptr;
        if (!renderer || !renderer->loopsWholeClip()) return false;
    }
    return true;
}

bool ZmAMPlayer::CreateGraphBuilder() {
    if (graphBuilder_) return false;
    ZdsRegisterClasses();
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &made)) || !made)
        return false;
    graphBuilder_ = static_cast<IGraphBuilder*>(made);
    made = nullptr;
    if (FAILED(graphBuilder_->QueryInterface(IID_IMediaSeeking, &made))) return false;
    mediaSeeking_ = static_cast<IMediaSeeking*>(made);
    mediaSeeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    made = nullptr;
    if (FAILED(graphBuilder_->QueryInterface(IID_IMediaControl, &made))) return false;
    mediaControl_ = static_cast<IMediaControl*>(made);
    made = nullptr;
    if (FAILED(graphBuilder_->QueryInterface(IID_IMediaEvent, &made))) return false;
    mediaEvent_ = static_cast<IMediaEvent*>(made);
    // The graph keeps to the manager's time source, so a manual clock drives movies too.
    if (ZmTimeSource* source = managerTimeSource(getManager())) {
        made = nullptr;
        if (SUCCEEDED(graphBuilder_->QueryInterface(IID_IMediaFilter, &made))) {
            auto* clock = new (std::nothrow) ZmAMReferenceClock(source);
            if (clock) {
                clock->AddRef();
                static_cast<IMediaFilter*>(made)->SetSyncSource(clock);
                clock->Release();
            }
            static_cast<IMediaFilter*>(made)->Release();
        }
    }
    return true;
}

bool ZmAMPlayer::AddSourceFilter() {
    if (!localFileName_) return false;
    std::u16string file = ZcText::widen(localFileName_);
    // A longer name would be cut to another path: it is refused instead.
    if (file.size() >= kMaxFileNameCharacters) {
        ZmLog::postDebug("ZmAMPlayer: the file name is longer than a graph takes");
        return false;
    }
    return SUCCEEDED(graphBuilder_->AddSourceFilter(file.c_str(), kSourceName, &sourceFilter_)) && sourceFilter_;
}

long ZmAMPlayer::addRenderers() {
    if (audioPresent_) {
        if (FAILED(graphBuilder_->AddFilter(audioFilter_, kAudioName))) {
            audioPresent_ = 0;
        } else {
            const char* type = dataSource_ ? dataSource_->getContentName() : nullptr;
            void* made = nullptr;
            if (type && std::string(type) == "audio/mpeg" &&
                SUCCEEDED(CoCreateInstance(CLSID_MPEGLayer3Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                           &made)) &&
                made) {
                mp3Decoder_ = static_cast<IBaseFilter*>(made);
                if (FAILED(graphBuilder_->AddFilter(mp3Decoder_, kMp3Name))) releaseAndClear(mp3Decoder_);
            }
        }
    }
    if (videoPresent_ && FAILED(graphBuilder_->AddFilter(videoFilter_, kVideoName))) videoPresent_ = 0;
    long result = connectRendererToSource();
    if (result != ZM_OK) return result;
    if (audioPresent_ && videoPresent_) return ZM_OK;
    if (audioPresent_) return 1074;
    return videoPresent_ ? 1073 : ZM_FAIL;
}

long ZmAMPlayer::connectRendererToSource() {
    IEnumPins* pins = nullptr;
    if (FAILED(sourceFilter_->EnumPins(&pins)) || !pins) return ZM_FAIL;
    IPin* pin = nullptr;
    HRESULT hr = pins->Next(1, &pin, nullptr);
    pins->Release();
    if (hr != S_OK || !pin) return ZM_FAIL;
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) info.pFilter->Release();
    hr = graphBuilder_->Render(pin);
    pin->Release();
    if (FAILED(hr)) return ZM_CANNOT_RENDER;
    if (audioPresent_ && !checkForConnection(audioFilter_)) {
        audioPresent_ = 0;
        graphBuilder_->RemoveFilter(audioFilter_);
        releaseAndClear(audioFilter_);
        releaseAndClear(audioRenderer_);
        if (mp3Decoder_) {
            graphBuilder_->RemoveFilter(mp3Decoder_);
            releaseAndClear(mp3Decoder_);
        }
    }
    if (videoPresent_ && !checkForConnection(videoFilter_)) {
        videoPresent_ = 0;
        graphBuilder_->RemoveFilter(videoFilter_);
        releaseAndClear(videoFilter_);
        releaseAndClear(videoRenderer_);
    }
    return ZM_OK;
}

bool ZmAMPlayer::checkForConnection(IBaseFilter* filter) {
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
    IPin* pin = nullptr;
    bool connected = false;
    if (pins->Next(1, &pin, nullptr) == S_OK && pin) {
        IPin* peer = nullptr;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            connected = true;
            peer->Release();
        }
        pin->Release();
    }
    pins->Release();
    return connected;
}

void ZmAMPlayer::initializeOutputConnectable() {
    IZmRendererFilter* renderers[2] = {audioPresent_ ? audioRenderer_ : nullptr,
                                       videoPresent_ ? videoRenderer_ : nullptr};
    for (int i = 0; i < 2; ++i) {
        if (!renderers[i]) continue;
        char* name = nullptr;
        ZmOutputConnectable* output = nullptr;
        if (FAILED(renderers[i]->GetOutputConnectable(this, &name, &output)) || !output || !name) {
            std::free(name);
            continue;
        }
        outputNames_[i] = name;
        lock();
        addOutputConnectable(name, output);
        unlock();
    }
}

bool ZmAMPlayer::updateDurationFromMedia() {
    GUID format = TIME_FORMAT_MEDIA_TIME;
    mediaSeeking_->GetTimeFormat(&format);
    if (SUCCEEDED(mediaSeeking_->IsFormatSupported(&TIME_FORMAT_FRAME)) &&
        mediaSeeking_->IsFormatSupported(&TIME_FORMAT_FRAME) == S_OK &&
        SUCCEEDED(mediaSeeking_->SetTimeFormat(&TIME_FORMAT_FRAME))) {
        LONGLONG frames = 0;
        if (SUCCEEDED(mediaSeeking_->GetDuration(&frames))) numFrames_ = static_cast<long>(frames);
        mediaSeeking_->SetTimeFormat(&format);
    }
    LONGLONG duration = 0;
    if (FAILED(mediaSeeking_->GetDuration(&duration))) return true;
    double seconds = duration * 0.0000001;
    int64_t whole = static_cast<int64_t>(seconds);
    ZmTime newDuration(whole, static_cast<int64_t>((seconds - whole) * 1000000.0));
    lock();
    ZmTime previous = duration_;
    duration_ = newDuration;
    postEvent(new ZmDurationChangedEvent(this, previous, newDuration));
    unlock();
    return true;
}

long ZmAMPlayer::pauseFilterGraph() {
    if (!mediaControl_) return ZM_OK;
    if (gate_) gate_->close();
    HRESULT hr = mediaControl_->Pause();
    if (gate_) gate_->open();
    return FAILED(hr) ? ZM_FAIL : ZM_OK;
}

long ZmAMPlayer::stopFilterGraph() {
    if (!mediaControl_) return ZM_OK;
    if (gate_) gate_->close();
    HRESULT hr = mediaControl_->Stop();
    if (gate_) gate_->open();
    return FAILED(hr) ? ZM_FAIL : ZM_OK;
}

long ZmAMPlayer::startFilterGraph() {
    if (!mediaControl_) return ZM_OK;
    return FAILED(mediaControl_->Run()) ? ZM_FAIL : ZM_OK;
}

long ZmAMPlayer::startFilterGraphAt(ZmTime refTime) {
    // The graph keeps the manager's time source; a graph on a clock of its own runs now.
    ZmTimeBase* timeBase = getClock()->getTimeBase();
    const double at = timeBase && managerTimeSource(getManager()) ? timeBase->timeOfDayAt(refTime) : std::nan("");
    if (std::isnan(at) || !graphBuilder_) return ZM_FAIL;
    void* made = nullptr;
    if (FAILED(graphBuilder_->QueryInterface(IID_IMediaFilter, &made)) || !made) return ZM_FAIL;
    auto* filter = static_cast<IMediaFilter*>(made);
    // The graph's stream time counts from the start of the clip: where it was positioned, the
    // clock's media time at refTime, plays at that time. The clock's media time now would be
    // later once refTime has passed (a busy player thread gets here late), and the pictures
    // early by as much.
    ZmTime position = getClock()->getStartMediaTime();
    if (laps_ > 0 && duration_ > ZmTime::zero()) position = position - ZmTime(duration_.getValue() * laps_);
    const double from = at - position.getValue();
    const long result = SUCCEEDED(filter->Run(static_cast<REFERENCE_TIME>(std::llround(from * 1e7)))) ? ZM_OK : ZM_FAIL;
    filter->Release();
    return result;
}

long ZmAMPlayer::startNextLap() {
    ++laps_;
    // The clock runs on through the laps: the one that ended did so at laps x duration of
    // its media time, however late the graph's end was heard. The next lap starts there on
    // the graph's clock, so that a looping movie keeps to its clock. An end heard so late
    // that the clock has passed more laps counts those as played too: the graph would
    // otherwise decode each of them whole only to drop every picture as late.
    const double lap = duration_.getValue();
    if (lap > 0) {
        const double passed = std::floor(getClock()->getMediaTime().getValue() / lap);
        if (passed > static_cast<double>(laps_) && passed < 1e15) laps_ = static_cast<long>(passed);
    }
    return runGraphOnClock();
}

long ZmAMPlayer::runGraphOnClock() {
    // The graph's stream time is set from the clock's media time read now, not from where the
    // graph was last positioned: the clock may have moved on since (a clock moved by hand
    // jumps whole steps while a busy player thread gets to this), and a graph left behind it
    // would wait for pictures whose time the clock has passed.
    ZmBasicClock* clock = getClock();
    double rate = clock->getRate();
    double lap = duration_.getValue();
    if (!(rate > 0) || !graphBuilder_ || (laps_ > 0 && !(lap > 0))) return startFilterGraph();
    void* made = nullptr;
    if (FAILED(graphBuilder_->QueryInterface(IID_IMediaFilter, &made)) || !made) return startFilterGraph();
    auto* filter = static_cast<IMediaFilter*>(made);
    IReferenceClock* graphClock = nullptr;
    REFERENCE_TIME now = 0;
    double media = 0.0;
    long result = ZM_FAIL;
    if (SUCCEEDED(filter->GetSyncSource(&graphClock)) && graphClock && readClocksTogether(graphClock, clock, &now, &media)) {
        double ahead = ((laps_ > 0 ? laps_ * lap : 0.0) - media) / rate;
        result = SUCCEEDED(filter->Run(now + static_cast<REFERENCE_TIME>(std::llround(ahead * 1e7)))) ? ZM_OK : ZM_FAIL;
    }
    if (graphClock) graphClock->Release();
    filter->Release();
    return result == ZM_OK ? result : startFilterGraph();
}

ZmTime ZmAMPlayer::graphPosition() {
    // A looping clip's clock runs on through its laps; the graph plays within one, that of
    // the clock when it loops by itself.
    if (graphLoops_) laps_ = std::max(laps_, lapsOnClock());
    ZmTime position = getClock()->getMediaTime();
    if (laps_ > 0 && duration_ > ZmTime::zero()) position = position - ZmTime(duration_.getValue() * laps_);
    return position;
}

long ZmAMPlayer::seekFilterGraph(ZmTime time) {
    if (!mediaSeeking_) return ZM_FAIL;
    LONGLONG position = (time.sec() * 1000000 + time.usec()) * 10;
    return FAILED(mediaSeeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                              AM_SEEKING_NoPositioning))
               ? ZM_FAIL
               : ZM_OK;
}

ZmResult ZmAMPlayer::setTimeAll(ZmTime mediaTime) {
    ZmResult result = ZmPlayer::setTimeAll(mediaTime);
    if (result != ZM_OK) return result;
    laps_ = 0;
    restsLooped_ = 0;
    // A looping clip's time may lie laps ahead: the graph plays within one, and the laps
    // before it count as played.
    if (loop_ && duration_ > ZmTime::zero() && mediaTime >= duration_) {
        laps_ = static_cast<long>(std::floor(mediaTime.getValue() / duration_.getValue()));
        mediaTime.setValue(std::fmod(mediaTime.getValue(), duration_.getValue()));
    }
    return seekFilterGraph(mediaTime);
}

void ZmAMPlayer::setLoopAll(char loop) {
    ZmPlayer::setLoopAll(loop);
    updateGraphLoops();
    if (loop || !restsLooped_ || getCurrentState() != STARTED) return;
    // The lap under way was the last: the graph's part of it has long been delivered.
    restsLooped_ = 0;
    ownEnd_ = 1;
    graphRunning_ = 0;
    handleEOM(this);
}

ZmResult ZmAMPlayer::setRateAll(float* rate) {
    ZmResult result = ZmPlayer::setRateAll(rate);
    if (result != ZM_OK) return result;
    // Sound alone keeps its own pace: only pictures change the graph's rate. A rate of 0
    // is refused by the graph; the run loop pauses it instead.
    if (videoPresent_ && mediaSeeking_) {
        // A graph looping by itself counts its stream time on through the laps: it is put
        // within the clock's lap first, from where the new rate applies.
        if (graphLoops_) seekFilterGraph(graphPosition());
        mediaSeeking_->SetRate(*rate);
    }
    return ZM_OK;
}

ZmResult ZmAMPlayer::stopAll() {
    if (getCurrentState() == STARTED) {
        pauseFilterGraph();
        graphRunning_ = 0;
    }
    ZmResult result = ZmPlayer::stopAll();
    restsLooped_ = 0;
    activeDue_ = 0;
    // A graph about to go is not positioned again: that would start its streams anew.
    if (!closing_) seekFilterGraph(graphPosition());
    return result;
}

void ZmAMPlayer::handleSuspend() {
    if (suspended_) {
        pauseFilterGraph();
    } else if (getCurrentState() == STARTED && graphRunning_) {
        seekFilterGraph(graphPosition());
        startFilterGraph();
    }
}

void ZmAMPlayer::shutdown() {
    if (mediaControl_) stopFilterGraph();
    // The renderers behind the outputs and the filters call each other as they go: the
    // renderers (stopped by now) let go of the outputs first; the filters and their outputs
    // then give the frames they hold back to the renderers, which go last.
    lock();
    for (short i = 0; i < outputCount_; ++i)
        if (ZmInputConnectable* input = outputs_[i] ? outputs_[i]->connectedTo() : nullptr) input->connectTo(nullptr);
    unlock();
    releaseAndClear(mediaEvent_);
    releaseAndClear(mediaSeeking_);
    releaseAndClear(mediaControl_);
    releaseAndClear(sourceFilter_);
    releaseAndClear(audioRenderer_);
    releaseAndClear(audioFilter_);
    releaseAndClear(mp3Decoder_);
    releaseAndClear(videoRenderer_);
    releaseAndClear(videoFilter_);
    releaseAndClear(graphBuilder_);
    // The outputs went with the filters.
    lock();
    for (short i = 0; i < outputCount_; ++i) outputs_[i] = nullptr;
    unlock();
    destroyAll();
    delete gate_;
    gate_ = nullptr;
    if (threadRunning_ && comInitialised_) {
        comInitialised_ = 0;
        CoUninitialize();
    }
}

void ZmAMPlayer::enumerateFilters() {
    if (!graphBuilder_) return;
    IEnumFilters* filters = nullptr;
    if (FAILED(graphBuilder_->EnumFilters(&filters)) || !filters) return;
    IBaseFilter* filter = nullptr;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        printFilterInfo(filter);
        filter->Release();
    }
    filters->Release();
}

void ZmAMPlayer::walkTheGraph(IBaseFilter* filter) {
    if (!filter) return;
    printFilterInfo(filter);
    IEnumPins* pins = nullptr;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        IBaseFilter* next = printPinInfo(pin);
        pin->Release();
        if (next) {
            walkTheGraph(next);
            next->Release();
        }
    }
    pins->Release();
}

IBaseFilter* ZmAMPlayer::printPinInfo(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
    if (info.pFilter) info.pFilter->Release();
    ZmLog::postDebug("ZmAMPlayer: pin %s", ZcText::narrow(info.achName).c_str());
    IPin* peer = nullptr;
    if (info.dir != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(&peer)) || !peer) return nullptr;
    PIN_INFO peerInfo{};
    IBaseFilter* downstream = nullptr;
    if (SUCCEEDED(peer->QueryPinInfo(&peerInfo))) downstream = peerInfo.pFilter;
    peer->Release();
    return downstream;
}

void ZmAMPlayer::printFilterInfo(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) return;
    if (info.pGraph) info.pGraph->Release();
    ZmLog::postDebug("ZmAMPlayer: filter %s", ZcText::narrow(info.achName).c_str());
}
