#pragma once
// The player of movies and compressed sound: plays a local file through a filter graph that
// ends in the renderer filters of hvm13_dshow, which hand decoded samples to this player's
// outputs. The player builds and drives the graph on its own thread and never touches
// sample data; the filters' streaming threads wait at its gate while it pauses or stops the
// graph.
#include <atomic>

#include "ZmPlayer.h"

class IBaseFilter;
class IGraphBuilder;
class IMediaControl;
class IMediaEvent;
class IMediaSeeking;
class IPin;
class IZmRendererFilter;
class ZptGateLock;

class ZmAMPlayer : public ZmPlayer {
public:
    ZmAMPlayer(ZmManager* manager, ZmDataSource* source);
    ~ZmAMPlayer() override;

    // 1 once the gate is passed, 513 when it stayed closed for 1000 ms.
    long filterGateWait();

    // Fixed names of the graph's members.
    static constexpr const char16_t* kSourceName = u"FilterSource";
    static constexpr const char16_t* kAudioName = u"ZmAudioRenderer";
    static constexpr const char16_t* kVideoName = u"ZmVideoRenderer";
    static constexpr const char16_t* kMp3Name = u"MPEG Layer 3 Codec";
    // Longest file name handed to the graph, in characters.
    static constexpr size_t kMaxFileNameCharacters = 256;
    static constexpr uint32_t kGateWaitMs = 1000;

protected:
    // Used by the constructor when the player is made without its thread (tests).
    ZmAMPlayer(ZmManager* manager, ZmDataSource* source, bool startPlayerThread);

    void run() override;
    bool hasTurns() const override { return true; }
    bool turn(uint32_t& waitMs) override;
    void handleSuspend() override;
    ZmResult stopAll() override;
    ZmResult setRateAll(float* rate) override;
    // A clip resting after its laps ends its own part once it no longer loops.
    void setLoopAll(char loop) override;
    ZmResult setTimeAll(ZmTime mediaTime) override;
    void shutdown() override;

    bool CreateGraphBuilder();
    bool AddSourceFilter();
    long addRenderers();
    long connectRendererToSource();
    bool checkForConnection(IBaseFilter* filter);
    void initializeOutputConnectable();
    bool updateDurationFromMedia();
    virtual long pauseFilterGraph();
    virtual long stopFilterGraph();
    long startFilterGraph();
    // Runs the graph so that where it was positioned, the clock's media time at its start,
    // plays at reference time refTime, the start's.
    long startFilterGraphAt(ZmTime refTime);
    // Runs the graph, seeked to its start, from where the lap that ended ends on the clock.
    long startNextLap();
    // Runs the graph so that its stream time is the clock's media time within the lap.
    long runGraphOnClock();
    virtual long seekFilterGraph(ZmTime time);
    // Where in the clip the clock stands: within the lap under way.
    ZmTime graphPosition();

    void enumerateFilters();
    void walkTheGraph(IBaseFilter* filter);
    IBaseFilter* printPinInfo(IPin* pin);
    void printFilterInfo(IBaseFilter* filter);

    // One pass of the INITIALIZING state once the data is there; false after a catastrophic
    // error.
    bool buildGraph();
    // The STARTED steps; the wait until the next pass.
    uint32_t runStarted();
    // Sound alone, into a renderer that loops a whole clip by itself.
    bool rendererLoopsClip();
    // Pictures without sound loop in the graph's decoder, each lap's first picture decoded
    // before the lap before ends; the laps the graph played so far are then the clock's.
    void updateGraphLoops();
    // The whole laps the clock has passed.
    long lapsOnClock();

    IGraphBuilder* graphBuilder_ = nullptr;
    IBaseFilter* sourceFilter_ = nullptr;
    IMediaControl* mediaControl_ = nullptr;
    IMediaSeeking* mediaSeeking_ = nullptr;
    IMediaEvent* mediaEvent_ = nullptr;
    IBaseFilter* audioFilter_ = nullptr;
    IZmRendererFilter* audioRenderer_ = nullptr;
    IBaseFilter* videoFilter_ = nullptr;
    IZmRendererFilter* videoRenderer_ = nullptr;
    IBaseFilter* mp3Decoder_ = nullptr;
    char audioPresent_ = 0;
    char videoPresent_ = 0;
    ZptGateLock* gate_ = nullptr;
    char graphRunning_ = 0;
    // The graph runs ahead of its start: the clip is reported active once it is there.
    char activeDue_ = 0;
    char comInitialised_ = 0;
    // Laps played to their end since the graph was last positioned.
    long laps_ = 0;
    // A looping clip whose renderer loops it by itself came whole: the graph rests, paused.
    char restsLooped_ = 0;
    // The graph's decoder loops the clip: its end is heard only once looping stops.
    char graphLoops_ = 0;
    // Set once the player is being destroyed.
    std::atomic<char> closing_{0};
    // The names GetOutputConnectable handed out, kept for the player's life.
    char* outputNames_[2] = {nullptr, nullptr};
};
