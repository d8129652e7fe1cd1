/*
 * Holds a set of filters, connects their pins into a playable chain and moves them together
 * between stopped, paused and running. Rendering tries the filters already in the graph and adds a
 * media decoder when a byte stream finds no taker. Stream time is the clock minus start_ while
 * running and pausedStream_ otherwise, so a seek or a resume only has to set pausedStream_ and
 * call Run. Public calls nest while holding lock_, which therefore has to admit the thread that
 * already holds it. Events have their own mutex, so a streaming thread can post while another
 * thread holds lock_ during a state change.
 */
#include "CFilterGraph.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "CBaseReferenceClock.h"
#include "CBasePin.h"
#include "CFileSource.h"
#include "ZcText.h"
#include "ZpLog.h"

namespace {

// The longest file name a source takes, in characters.
constexpr size_t kMaxPathCharacters = 4096;

// Walks a snapshot of the filter list. Filters added to or removed from the graph later do not
// change it, and its references keep the listed filters alive until it is destroyed.
class CEnumFilters final : public IEnumFilters {
public:
    explicit CEnumFilters(std::vector<IBaseFilter*> filters, size_t position = 0)
        : filters_(std::move(filters)), position_(position) {
        for (IBaseFilter* f : filters_) f->AddRef();
    }
    ~CEnumFilters() {
        for (IBaseFilter* f : filters_) f->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumFilters) {
            *out = static_cast<IEnumFilters*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Each filter handed out carries a reference for the caller. Asking for 3 with 1 left stores
    // one, sets fetched to 1 and returns S_FALSE.
    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (!filters) return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < filters_.size()) {
            filters[n] = filters_[position_++];
            filters[n++]->AddRef();
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        position_ = std::min(filters_.size(), position_ + count);
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFilters** out) override {
        if (!out) return E_POINTER;
        // The copy goes on from the same position and takes its own references in the constructor.
        auto* copy = new (std::nothrow) CEnumFilters(filters_, position_);
        if (!copy) return E_OUTOFMEMORY;
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    std::vector<IBaseFilter*> filters_;
    size_t position_;
    std::atomic<ULONG> refs_{0};
};

// The filter's pins, referenced; the caller releases them.
std::vector<IPin*> pinsOf(IBaseFilter* filter) {
    std::vector<IPin*> pins;
    IEnumPins* e = nullptr;
    if (FAILED(filter->EnumPins(&e)) || !e) return pins;
    IPin* pin = nullptr;
    while (e->Next(1, &pin, nullptr) == S_OK) pins.push_back(pin);
    e->Release();
    return pins;
}

void releaseAll(std::vector<IPin*>& pins) {
    for (IPin* pin : pins) pin->Release();
    pins.clear();
}

// A pin that fails to answer counts as an input.
PIN_DIRECTION directionOf(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

bool isConnected(IPin* pin) {
    IPin* peer = nullptr;
    if (pin->ConnectedTo(&peer) == S_OK && peer) {
        peer->Release();
        return true;
    }
    return false;
}

// The returned pointer is borrowed: it stays valid only while the filter is a member of the graph,
// and the caller must not release it.
IBaseFilter* ownerOf(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
    if (info.pFilter) info.pFilter->Release();  // the graph holds it
    return info.pFilter;
}

}  // namespace

IUnknown* CFilterGraph::CreateInstance(IUnknown* outer, HRESULT* result) {
    if (outer) {
        *result = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* graph = new (std::nothrow) CFilterGraph();
    *result = graph ? S_OK : E_OUTOFMEMORY;
    // The class inherits IUnknown along several interfaces, so the cast has to name one.
    // QueryInterface uses the same one for IID_IUnknown, which keeps the object's identity pointer
    // the same everywhere.
    return graph ? static_cast<IGraphBuilder*>(graph) : nullptr;
}

CFilterGraph::CFilterGraph() = default;

// Filters are taken out while the graph is still whole, because RemoveFilter calls back into them
// to disconnect, drop the clock and leave. The graph's own clock reference goes last.
CFilterGraph::~CFilterGraph() {
    Stop();
    while (!members_.empty()) RemoveFilter(members_.back().filter);
    if (clock_) clock_->Release();
}

HRESULT CFilterGraph::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
        *out = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
        *out = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaSeeking)
        *out = static_cast<IMediaSeeking*>(this);
    else if (iid == IID_IMediaEvent)
        *out = static_cast<IMediaEvent*>(this);
    else if (iid == IID_IMediaFilter)
        *out = static_cast<IMediaFilter*>(this);
    else if (iid == IID_IMediaEventSink)
        *out = static_cast<IMediaEventSink*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CFilterGraph::AddRef() { return ++refs_; }

ULONG CFilterGraph::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Refuses a filter that is already a member and a name already in use; an empty name is exempt and
// may repeat. The filter joins before it is referenced and listed, so a refusal by the filter
// leaves nothing to undo.
HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    CAutoLock guard(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    std::u16string wanted = name ? name : u"";
    for (const Member& m : members_) {
        if (m.filter == filter) return VFW_E_DUPLICATE_NAME;
        if (!wanted.empty() && m.name == wanted) return VFW_E_DUPLICATE_NAME;
    }
    HRESULT hr = filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), wanted.c_str());
    if (FAILED(hr)) return hr;
    filter->AddRef();
    members_.push_back({filter, wanted});
    // A filter that arrives after the clock was set would otherwise have none, since SetSyncSource
    // reaches only those that are members when it is called.
    if (clock_) filter->SetSyncSource(clock_);
    return S_OK;
}

void CFilterGraph::disconnectAll(IBaseFilter* filter) {
    std::vector<IPin*> pins = pinsOf(filter);
    // Outputs last in the pin order go first: a decoder's outputs come from its input.
    std::reverse(pins.begin(), pins.end());
    for (IPin* pin : pins) {
        IPin* peer = nullptr;
        if (pin->ConnectedTo(&peer) == S_OK && peer) {
            // A connection is recorded at both ends, so both are told to drop it.
            peer->Disconnect();
            peer->Release();
            pin->Disconnect();
        }
    }
    releaseAll(pins);
}

// The order matters: the filter is stopped before its pins are disconnected, and the graph's
// reference is released last because that may destroy the filter. Other members keep their state.
HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    if (!filter) return E_POINTER;
    CAutoLock guard(lock_);
    auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.filter == filter; });
    if (it == members_.end()) return VFW_E_NOT_FOUND;
    if (state_ != State_Stopped) filter->Stop();
    disconnectAll(filter);
    members_.erase(it);
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** out) {
    if (!out) return E_POINTER;
    CAutoLock guard(lock_);
    std::vector<IBaseFilter*> filters;
    for (const Member& m : members_) filters.push_back(m.filter);
    auto* e = new (std::nothrow) CEnumFilters(std::move(filters));
    if (!e) return *out = nullptr, E_OUTOFMEMORY;
    e->AddRef();
    *out = e;
    return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    CAutoLock guard(lock_);
    *filter = nullptr;
    for (const Member& m : members_)
        if (m.name == name) {
            *filter = m.filter;
            m.filter->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT CFilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (!out || !in) return E_POINTER;
    CAutoLock guard(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    return out->Connect(in, type);
}

HRESULT CFilterGraph::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT CFilterGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
}

// SetSyncSource takes its own reference, so the one taken here is dropped whether or not the clock
// was accepted.
HRESULT CFilterGraph::SetDefaultSyncSource() {
    auto* clock = new (std::nothrow) CSystemClock();
    if (!clock) return E_OUTOFMEMORY;
    clock->AddRef();
    HRESULT hr = SetSyncSource(clock);
    clock->Release();
    return hr;
}

HRESULT CFilterGraph::Connect(IPin* out, IPin* in) { return ConnectDirect(out, in, nullptr); }

// A filter with an input and no output ends a chain. With connectedOnly, unconnected inputs are
// ignored, so a renderer that nothing feeds does not count.
bool CFilterGraph::isRenderer(IBaseFilter* filter, bool connectedOnly) {
    std::vector<IPin*> pins = pinsOf(filter);
    bool anyInput = false;
    bool anyOutput = false;
    for (IPin* pin : pins) {
        if (directionOf(pin) == PINDIR_OUTPUT)
            anyOutput = true;
        else if (!connectedOnly || isConnected(pin))
            anyInput = true;
    }
    releaseAll(pins);
    return anyInput && !anyOutput;
}

// One rendered output is enough for success. A decoder with picture and sound still plays when
// only the sound finds a renderer; the other output is left unconnected.
bool CFilterGraph::renderOutputs(IBaseFilter* filter, int depth) {
    std::vector<IPin*> pins = pinsOf(filter);
    bool any = false;
    for (IPin* pin : pins)
        if (directionOf(pin) == PINDIR_OUTPUT && !isConnected(pin) && SUCCEEDED(renderPin(pin, depth))) any = true;
    releaseAll(pins);
    return any;
}

// Searches depth first for a chain from this output to a renderer. For each type the pin offers it
// tries the free inputs of the other members, and a connection is kept only if that filter is a
// renderer or can have an output rendered in turn. Types are tried in the pin's order, so its
// first choice wins where several would work.
HRESULT CFilterGraph::renderPin(IPin* out, int depth) {
    // Ends the recursion: the first output is at depth 0, so a chain may hold at most five
    // connections made here.
    if (depth > 4) return VFW_E_CANNOT_RENDER;
    std::vector<CMediaType> types;
    // Only a pin built on CBasePin can be asked for its types directly. Another kind gets one
    // blank entry below, which is passed to Connect as a null type.
    if (auto* own = dynamic_cast<CBasePin*>(out)) {
        CMediaType type;
        for (int i = 0; own->GetMediaType(i, &type) == S_OK; ++i) types.push_back(type);
    }
    if (types.empty()) types.emplace_back();  // let the pin propose
    IBaseFilter* owner = ownerOf(out);
    for (const CMediaType& type : types) {
        // Copied because the recursion can add and remove a decoder, which changes members_ and
        // would invalidate an iteration over it. The pin's own filter is left out so that it is
        // not connected to itself.
        std::vector<IBaseFilter*> filters;
        for (const Member& m : members_)
            if (m.filter != owner) filters.push_back(m.filter);
        for (IBaseFilter* filter : filters) {
            std::vector<IPin*> pins = pinsOf(filter);
            for (IPin* in : pins) {
                if (directionOf(in) != PINDIR_INPUT || isConnected(in)) continue;
                if (FAILED(out->Connect(in, type.IsValid() ? &type : nullptr))) continue;
                if (isRenderer(filter, false) || renderOutputs(filter, depth + 1)) {
                    releaseAll(pins);
                    return S_OK;
                }
                // The input was accepted but leads nowhere, so both ends are freed for the next
                // candidate.
                in->Disconnect();
                out->Disconnect();
            }
            releaseAll(pins);
        }
    }
    // A byte stream needs the layer's decoder in between.
    if (types.front().majortype == MEDIATYPE_Stream) {
        void* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ZdsMediaDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, &made)))
            return VFW_E_CANNOT_RENDER;
        auto* decoder = static_cast<IBaseFilter*>(made);
        HRESULT hr = AddFilter(decoder, u"Media Decoder");
        // AddFilter took the graph's reference, so the one from creation can go. If AddFilter
        // failed, this release gives up the decoder.
        decoder->Release();
        if (FAILED(hr)) return hr;
        std::vector<IPin*> pins = pinsOf(decoder);
        hr = pins.empty() ? VFW_E_CANNOT_RENDER : out->Connect(pins.front(), nullptr);
        releaseAll(pins);
        if (SUCCEEDED(hr) && renderOutputs(decoder, depth + 1)) return S_OK;
        // Also breaks the connection to the source pin, so a failed attempt leaves the pin free
        // and no decoder behind.
        RemoveFilter(decoder);
        return FAILED(hr) ? hr : VFW_E_CANNOT_RENDER;
    }
    return VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::Render(IPin* out) {
    if (!out) return E_POINTER;
    CAutoLock guard(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (directionOf(out) != PINDIR_OUTPUT || isConnected(out)) return VFW_E_CANNOT_RENDER;
    HRESULT hr = renderPin(out, 0);
    if (FAILED(hr)) {
        // Why is said where it was found (the file could not be read, or holds nothing to decode).
        ZpLog::postTrace("no filter of the graph takes any stream of the source\n");
        // An unsupported stream keeps its own code, so that the caller can tell it from a graph
        // that merely lacks a matching filter; other failures become VFW_E_CANNOT_RENDER.
        return hr == VFW_E_UNSUPPORTED_STREAM ? hr : VFW_E_CANNOT_RENDER;
    }
    return S_OK;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
    IBaseFilter* source = nullptr;
    // The path serves as the filter's name too, so rendering a file whose source is still in the
    // graph fails with VFW_E_DUPLICATE_NAME.
    HRESULT hr = AddSourceFilter(file, file, &source);
    if (FAILED(hr)) return hr;
    std::vector<IPin*> pins = pinsOf(source);
    hr = pins.empty() ? VFW_E_CANNOT_RENDER : Render(pins.front());
    releaseAll(pins);
    source->Release();
    return hr;
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) {
    if (!file || !filter) return E_POINTER;
    *filter = nullptr;
    std::u16string wide(file);
    if (wide.empty() || wide.size() > kMaxPathCharacters) return VFW_E_NOT_FOUND;
    CFileSource* source = nullptr;
    HRESULT hr = CFileSource::Create(ZcText::narrow(file), &source);
    if (FAILED(hr)) return hr;
    // From here the graph has its own reference. The one from Create passes to the caller on
    // success and is released on failure.
    hr = AddFilter(source, name ? name : file);
    if (FAILED(hr)) {
        source->Release();
        return hr;
    }
    *filter = source;
    return S_OK;
}

// Lists the filters connected to this one's outputs. The pointers are borrowed, and a filter fed
// through two pins appears twice, which does no harm to the test in downstreamFirst.
std::vector<IBaseFilter*> CFilterGraph::fedBy(IBaseFilter* filter) {
    std::vector<IBaseFilter*> fed;
    std::vector<IPin*> pins = pinsOf(filter);
    for (IPin* pin : pins) {
        IPin* peer = nullptr;
        if (directionOf(pin) != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK || !peer) continue;
        PIN_INFO info{};
        if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
            fed.push_back(info.pFilter);
            info.pFilter->Release();
        }
        peer->Release();
    }
    releaseAll(pins);
    return fed;
}

// Orders the members so that a filter comes after those it feeds. Renderers are then ready before
// a decoder's thread starts to push samples at them. With source, renderer and decoder added in
// that order, left begins as decoder, renderer, source; the decoder waits for the renderer, and
// the result is renderer, decoder, source.
std::vector<IBaseFilter*> CFilterGraph::downstreamFirst() {
    std::vector<IBaseFilter*> order;
    std::vector<IBaseFilter*> left;
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) left.push_back(it->filter);
    auto placed = [&](IBaseFilter* f) { return std::find(order.begin(), order.end(), f) != order.end(); };
    auto member = [&](IBaseFilter* f) {
        return std::any_of(members_.begin(), members_.end(), [&](const Member& m) { return m.filter == f; });
    };
    while (!left.empty()) {
        auto ready = std::find_if(left.begin(), left.end(), [&](IBaseFilter* f) {
            const std::vector<IBaseFilter*> fed = fedBy(f);
            // A connected filter outside the graph will never be placed, so it must not hold this
            // one back.
            return std::all_of(fed.begin(), fed.end(), [&](IBaseFilter* g) { return placed(g) || !member(g); });
        });
        // A loop of connections has no downstream end: the rest go in the order they came.
        if (ready == left.end()) ready = left.begin();
        order.push_back(*ready);
        left.erase(ready);
    }
    return order;
}

// Gives the graph a system clock unless the application has decided. An explicit
// SetSyncSource(nullptr) counts as a decision, and the graph then runs without a clock.
void CFilterGraph::ensureClock() {
    if (!clockChosen_ && !clock_) {
        SetDefaultSyncSource();
        // SetSyncSource marks whatever clock it gets as chosen; this one was the graph's own pick,
        // so the mark is taken back.
        clockChosen_ = false;
    }
}

// Time since the start of the stream in 100 ns units. It reads state_, so callers changing state
// must take the time before they assign the new one. Without a clock it stays at pausedStream_.
REFERENCE_TIME CFilterGraph::streamTime() {
    if (state_ != State_Running || !clock_) return pausedStream_;
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    return now - start_;
}

// Goes on past a filter that fails, so that the others still get the change, and returns the first
// failure. It does not touch state_; the caller sets that according to the result.
HRESULT CFilterGraph::setState(FILTER_STATE target) {
    HRESULT result = S_OK;
    for (IBaseFilter* filter : downstreamFirst()) {
        HRESULT hr = target == State_Stopped ? filter->Stop()
                     : target == State_Paused ? filter->Pause()
                                              : filter->Run(start_);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}

HRESULT CFilterGraph::Run() {
    CAutoLock guard(lock_);
    return Run(REFERENCE_TIME{-1});
}

// A stopped graph passes through Pause first, so filters see stopped, paused, running in turn. A
// negative start means from now on.
HRESULT CFilterGraph::Run(REFERENCE_TIME start) {
    CAutoLock guard(lock_);
    if (state_ == State_Running) return S_OK;
    if (state_ == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    REFERENCE_TIME now = 0;
    if (clock_) clock_->GetTime(&now);
    // Shifts the start back by what was already played. If the clock reads 50,000,000 and
    // 20,000,000 (2 s) were played, start_ is 30,000,000 and stream time goes on from 20,000,000.
    start_ = start >= 0 ? start : now - pausedStream_;
    HRESULT hr = setState(State_Running);
    if (FAILED(hr)) return hr;
    state_ = State_Running;
    return S_OK;
}

HRESULT CFilterGraph::Pause() {
    CAutoLock guard(lock_);
    if (state_ == State_Paused) return S_OK;
    if (state_ == State_Stopped) {
        ensureClock();
        int expected = 0;
        // Only connected renderers are counted, since one that receives nothing would not report
        // its end and completion would wait for it forever.
        for (const Member& m : members_)
            if (isRenderer(m.filter, true)) ++expected;
        // Held only to the end of this block: filters may call Notify, which takes the same mutex,
        // once setState below has them streaming.
        std::lock_guard<std::mutex> events(eventsMutex_);
        renderersExpected_ = expected;
        renderersComplete_ = 0;
        completePosted_ = false;
    } else {
        // Must precede the change of state_, because streamTime reads the clock only while the
        // graph counts as running.
        pausedStream_ = streamTime();
    }
    HRESULT hr = setState(State_Paused);
    if (FAILED(hr)) {
        // Some filters may have paused before one failed; all are stopped so that the graph is not
        // left half started.
        setState(State_Stopped);
        state_ = State_Stopped;
        return hr;
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::Stop() {
    CAutoLock guard(lock_);
    if (state_ == State_Stopped) return S_OK;
    pausedStream_ = streamTime();
    setState(State_Stopped);
    state_ = State_Stopped;
    // The sources start again from their last seek position.
    LONGLONG position = 0;
    if (IMediaSeeking* s = seeker(); s && SUCCEEDED(s->GetCurrentPosition(&position))) {
        LONGLONG media = position;
        // The null source format stands for the seeker's current one. The position is converted
        // because pausedStream_ is kept in media time whatever format the application uses.
        s->ConvertTimeFormat(&media, &TIME_FORMAT_MEDIA_TIME, position, nullptr);
        pausedStream_ = media;
    }
    return S_OK;
}

HRESULT CFilterGraph::GetState(LONG, OAFilterState* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT CFilterGraph::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_FilterGraph;
    return S_OK;
}

HRESULT CFilterGraph::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* clock) {
    CAutoLock guard(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between.
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    clockChosen_ = true;
    for (const Member& m : members_) m.filter->SetSyncSource(clock_);
    return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock guard(lock_);
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
}

// Seeking is delegated to the first member that offers IMediaSeeking. The reference is dropped at
// once and the pointer stays good through the graph's own, so it must be used under lock_ and not
// released.
IMediaSeeking* CFilterGraph::seeker() {
    for (const Member& m : members_) {
        void* seeking = nullptr;
        if (SUCCEEDED(m.filter->QueryInterface(IID_IMediaSeeking, &seeking))) {
            static_cast<IMediaSeeking*>(seeking)->Release();
            return static_cast<IMediaSeeking*>(seeking);
        }
    }
    return nullptr;
}

HRESULT CFilterGraph::GetCapabilities(DWORD* capabilities) {
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    return s ? s->GetCapabilities(capabilities) : E_NOTIMPL;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* capabilities) {
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    return s ? s->CheckCapabilities(capabilities) : E_NOTIMPL;
}

HRESULT CFilterGraph::IsFormatSupported(const GUID* format) {
    if (!format) return E_POINTER;
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    // With nothing to seek, media time is the only format the graph can answer in by itself.
    if (!s) return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    return s->IsFormatSupported(format);
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* format) {
    if (!format) return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CFilterGraph::GetTimeFormat(GUID* format) {
    if (!format) return E_POINTER;
    CAutoLock guard(lock_);
    *format = timeFormat_;
    return S_OK;
}

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    CAutoLock guard(lock_);
    return *format == timeFormat_ ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::SetTimeFormat(const GUID* format) {
    if (!format) return E_POINTER;
    CAutoLock guard(lock_);
    if (IsFormatSupported(format) != S_OK) return E_INVALIDARG;
    // The seeker switches first, so that a refusal leaves the graph's format unchanged and the two
    // stay in step.
    if (IMediaSeeking* s = seeker()) {
        HRESULT hr = s->SetTimeFormat(format);
        if (FAILED(hr)) return hr;
    }
    timeFormat_ = *format;
    return S_OK;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* duration) {
    if (!duration) return E_POINTER;
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    return s ? s->GetDuration(duration) : E_NOTIMPL;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* stop) { return GetDuration(stop); }

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    LONGLONG position = std::max<REFERENCE_TIME>(0, streamTime());
    LONGLONG duration = 0;
    // The duration comes in the seeker's current format, so it can cap the position only when that
    // is media time.
    if (s && SUCCEEDED(s->GetDuration(&duration)) && timeFormat_ == TIME_FORMAT_MEDIA_TIME)
        position = std::min(position, duration);
    if (!s || timeFormat_ == TIME_FORMAT_MEDIA_TIME) {
        *current = position;
        return S_OK;
    }
    return s->ConvertTimeFormat(current, &timeFormat_, position, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT CFilterGraph::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                        const GUID* sourceFormat) {
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    return s ? s->ConvertTimeFormat(target, targetFormat, source, sourceFormat) : E_NOTIMPL;
}

// Seeks through the seeker and moves the graph's own time along with it. A running graph is paused
// for the seek and run again afterwards; a paused or stopped one stays as it was.
HRESULT CFilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    if (!s) return E_NOTIMPL;
    if ((currentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_NoPositioning) return S_OK;
    if (!current) return E_POINTER;
    LONGLONG media = *current;
    if (!(timeFormat_ == TIME_FORMAT_MEDIA_TIME) &&
        FAILED(s->ConvertTimeFormat(&media, &TIME_FORMAT_MEDIA_TIME, *current, &timeFormat_)))
        return E_INVALIDARG;
    FILTER_STATE was = state_;
    if (was == State_Running) {
        // Saved so that a refused seek can resume from the place where playback was.
        pausedStream_ = streamTime();
        setState(State_Paused);
        state_ = State_Paused;
    }
    HRESULT hr = s->SetPositions(current, currentFlags, stop, stopFlags);
    if (FAILED(hr)) {
        if (was == State_Running) Run();
        return hr;
    }
    // Run derives start_ from this value. After a seek to 5 s with the clock at 100 s, start_
    // becomes 95 s and stream time goes on from 5 s.
    pausedStream_ = std::max<LONGLONG>(0, media);
    {
        std::lock_guard<std::mutex> events(eventsMutex_);
        // Renderers that had reached the end will do so again after the seek, so the count starts
        // over and a new EC_COMPLETE can be posted.
        renderersComplete_ = 0;
        completePosted_ = false;
    }
    if (was == State_Running) return Run();
    return S_OK;
}

HRESULT CFilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) GetCurrentPosition(current);
    if (stop) GetStopPosition(stop);
    return S_OK;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    return s ? s->GetAvailable(earliest, latest) : E_NOTIMPL;
}

HRESULT CFilterGraph::SetRate(double rate) {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0)) return E_INVALIDARG;
    CAutoLock guard(lock_);
    IMediaSeeking* s = seeker();
    if (!s) return E_NOTIMPL;
    HRESULT hr = s->SetRate(rate);
    if (FAILED(hr)) return hr;
    rate_ = rate;
    // The new rate applies from the present position on.
    LONGLONG here = std::max<REFERENCE_TIME>(0, streamTime());
    // The position is in media time, while SetPositions reads its argument in the current format.
    // Both graph and seeker are switched for the call and switched back afterwards, even when the
    // seek fails.
    GUID format = timeFormat_;
    timeFormat_ = TIME_FORMAT_MEDIA_TIME;
    s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    hr = SetPositions(&here, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    s->SetTimeFormat(&format);
    timeFormat_ = format;
    return hr;
}

HRESULT CFilterGraph::GetRate(double* rate) {
    if (!rate) return E_POINTER;
    CAutoLock guard(lock_);
    *rate = rate_;
    return S_OK;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* preroll) {
    if (!preroll) return E_POINTER;
    *preroll = 0;
    return S_OK;
}

void CFilterGraph::post(long code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> guard(eventsMutex_);
    events_.push_back({code, param1, param2});
    eventsCv_.notify_all();
}

// Merges the renderers' completions into one event. With two expected, the first raises the count
// to 1 and is swallowed, the second reaches 2 and posts EC_COMPLETE, and later ones are dropped
// until Pause from stopped or a seek resets the count. Other codes are queued as they come.
HRESULT CFilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
    if (code == EC_COMPLETE) {
        // Counted here; the application hears of it once from the whole graph.
        std::lock_guard<std::mutex> guard(eventsMutex_);
        if (++renderersComplete_ < renderersExpected_ || completePosted_) return S_OK;
        completePosted_ = true;
        events_.push_back({EC_COMPLETE, S_OK, 0});
        eventsCv_.notify_all();
        return S_OK;
    }
    post(code, param1, param2);
    return S_OK;
}

// Takes the oldest event out of the queue. A negative timeout waits without limit and zero only
// polls; on E_ABORT the outputs are left untouched.
HRESULT CFilterGraph::GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> guard(eventsMutex_);
    auto ready = [&] { return !events_.empty(); };
    if (msTimeout < 0)
        eventsCv_.wait(guard, ready);
    else if (!eventsCv_.wait_for(guard, std::chrono::milliseconds(msTimeout), ready))
        return E_ABORT;
    Event event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

// Only looks for the completion and leaves it queued, so GetEvent still delivers it, and another
// wait returns at once until it has been taken out. If GetEvent has already removed it, this waits
// for the next one.
HRESULT CFilterGraph::WaitForCompletion(long msTimeout, long* code) {
    if (!code) return E_POINTER;
    *code = 0;
    std::unique_lock<std::mutex> guard(eventsMutex_);
    auto done = [&] {
        return std::any_of(events_.begin(), events_.end(), [](const Event& e) { return e.code == EC_COMPLETE; });
    };
    if (msTimeout < 0)
        eventsCv_.wait(guard, done);
    else if (!eventsCv_.wait_for(guard, std::chrono::milliseconds(msTimeout), done))
        return E_ABORT;
    *code = EC_COMPLETE;
    return S_OK;
}
