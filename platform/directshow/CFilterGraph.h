#pragma once
// The filter graph: its members by name, connections and Render, run/pause/stop in
// renderer-first order on one reference clock, seeking through the decoder that answers it,
// and the event queue. EC_COMPLETE reaches the application once every connected renderer
// reported its end of stream.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "CCritSec.h"
#include "ZdsDirectShow.h"

class CFilterGraph : public IGraphBuilder,
                     public IMediaControl,
                     public IMediaSeeking,
                     public IMediaEvent,
                     public IMediaFilter,
                     public IMediaEventSink {
public:
    static IUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;
    virtual ~CFilterGraph();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IFilterGraph and IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** out) override;
    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    HRESULT Reconnect(IPin* pin) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT SetDefaultSyncSource() override;
    HRESULT Connect(IPin* out, IPin* in) override;
    // Connects out, through the layer's decoders when needed, to filters of the graph whose
    // inputs accept it; streams nobody accepts are left out. VFW_E_CANNOT_RENDER when
    // nothing connects.
    HRESULT Render(IPin* out) override;
    HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
    // VFW_E_NOT_FOUND for a file that cannot be read or a name longer than a path may be.
    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override;
    HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
    HRESULT Abort() override { return S_OK; }
    HRESULT ShouldOperationContinue() override { return S_OK; }

    // IMediaControl (Stop and Pause also serve IMediaFilter)
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG msTimeout, OAFilterState* state) override;
    HRESULT StopWhenReady() override { return Pause(); }

    // IMediaFilter
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    // Null runs the graph without a clock: every sample is presented as it arrives.
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;

    // IMediaSeeking, answered by the graph's decoder
    HRESULT GetCapabilities(DWORD* capabilities) override;
    HRESULT CheckCapabilities(DWORD* capabilities) override;
    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetCurrentPosition(LONGLONG* current) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT SetRate(double rate) override;
    HRESULT GetRate(double* rate) override;
    HRESULT GetPreroll(LONGLONG* preroll) override;

    // IMediaEvent
    HRESULT GetEventHandle(OAEVENT*) override { return E_NOTIMPL; }
    HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) override;
    HRESULT WaitForCompletion(long msTimeout, long* code) override;
    HRESULT CancelDefaultHandling(long) override { return S_OK; }
    HRESULT RestoreDefaultHandling(long) override { return S_OK; }
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

    // IMediaEventSink
    HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

private:
    struct Member {
        IBaseFilter* filter;  // referenced
        std::u16string name;
    };
    struct Event {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    CFilterGraph();
    // Every filter after all the filters its outputs feed: renderers first, so streaming
    // threads blocked in them are released before their sources stop, and a filter is
    // paused only once all behind it take samples (a source's first sample refused by a
    // decoder still stopped would end its stream before it began).
    std::vector<IBaseFilter*> downstreamFirst();
    // The filters the filter's connected outputs feed.
    std::vector<IBaseFilter*> fedBy(IBaseFilter* filter);
    bool isRenderer(IBaseFilter* filter, bool connectedOnly);
    HRESULT renderPin(IPin* out, int depth);
    bool renderOutputs(IBaseFilter* filter, int depth);
    IMediaSeeking* seeker();  // not referenced
    REFERENCE_TIME streamTime();
    void ensureClock();
    HRESULT setState(FILTER_STATE target);
    void post(long code, LONG_PTR param1, LONG_PTR param2);
    void disconnectAll(IBaseFilter* filter);

    std::atomic<ULONG> refs_{0};
    CCritSec lock_;
    std::vector<Member> members_;
    std::atomic<FILTER_STATE> state_{State_Stopped};  // asked without the lock
    IReferenceClock* clock_ = nullptr;
    bool clockChosen_ = false;
    REFERENCE_TIME start_ = 0;          // clock time at stream time 0 while running
    REFERENCE_TIME pausedStream_ = 0;   // stream time while not running
    GUID timeFormat_ = TIME_FORMAT_MEDIA_TIME;
    double rate_ = 1.0;
    int renderersExpected_ = 0;
    int renderersComplete_ = 0;
    bool completePosted_ = false;
    std::mutex eventsMutex_;
    std::condition_variable eventsCv_;
    std::deque<Event> events_;
};
