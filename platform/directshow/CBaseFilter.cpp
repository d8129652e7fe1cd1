/*
 * Moves a filter through stopped, paused and running by calling down to its connected pins, and
 * hands those pins out by enumerator or by name. State changes, the clock and graph membership are
 * written under the lock passed to the constructor. Pins come from the subclass through
 * GetPinCount and GetPin unreferenced, so a reference is added wherever one is handed to a caller.
 * Registration walks the subclass's setup record and writes it through the system filter mapper.
 */
#include "CBaseFilter.h"

#include <cstring>
#include <new>
#include <vector>

#include "CBasePin.h"
#include "ZcModule.h"
#include "ZcText.h"
#include "ZdsSetup.h"

std::u16string ZdsWiden(const char* text) { return ZcText::widen(text ? text : ""); }

std::string ZdsNarrow(const std::u16string& text) { return ZcText::narrow(text.c_str()); }

void ZdsCopyName(WCHAR* target, size_t size, const std::u16string& name) {
    // One place is kept for the terminating null, so size must be at least 1. With size 128 a name
    // of 200 characters is cut to 127.
    size_t n = std::min(size - 1, name.size());
    std::memcpy(target, name.data(), n * sizeof(WCHAR));
    target[n] = 0;
}

namespace {

// Walks a filter's pins by index; holds the filter while it lives.
class CEnumPins final : public IEnumPins {
public:
    CEnumPins(CBaseFilter* filter, int position) : filter_(filter), position_(position) { filter_->AddRef(); }
    ~CEnumPins() { filter_->Release(); }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumPins) {
            *out = static_cast<IEnumPins*>(this);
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
    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (!pins) return E_POINTER;
        ULONG n = 0;
        while (n < count && position_ < filter_->GetPinCount()) {
            CBasePin* pin = filter_->GetPin(position_++);
            // A null pin ends this call early, but the position has already moved past its index,
            // so a later call goes on with the next one.
            if (!pin) break;
            pin->AddRef();
            pins[n++] = pin;
        }
        if (fetched) *fetched = n;
        // A short answer still delivers what it found: asked for three pins of a filter that has
        // two, it stores both, sets fetched to 2 and returns S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        position_ += static_cast<int>(count);
        // Standing just past the last pin still counts as success. With two pins, Skip(2) from the
        // start gives S_OK and Skip(3) gives S_FALSE; after either, Next finds nothing until
        // Reset.
        return position_ <= filter_->GetPinCount() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumPins** out) override {
        if (!out) return E_POINTER;
        auto* copy = new (std::nothrow) CEnumPins(filter_, position_);
        if (!copy) return E_OUTOFMEMORY;
        // The count starts at zero, so this first reference is the one the caller must release.
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    CBaseFilter* filter_;
    int position_;
    std::atomic<ULONG> refs_{0};
};

}  // namespace

CBaseFilter::CBaseFilter(const char* name, CCritSec* lock, const CLSID& clsid, ZcModule* module)
    : lock_(lock), clsid_(clsid), debugName_(name ? name : ""), module_(module) {
    if (module_) module_->lock();
}

CBaseFilter::~CBaseFilter() {
    if (clock_) clock_->Release();
    if (module_) module_->unlock();
}

ULONG CBaseFilter::AddRef() { return ++refs_; }

// Pins forward their reference calls here, so releasing the last pin reference can also delete the
// filter.
ULONG CBaseFilter::Release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter) {
        *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IAMovieSetup) {
        *out = static_cast<IAMovieSetup*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

// Goes on through the remaining pins when one fails, so that each connected pin is told to stop.
// The first failure is what the caller gets, yet the filter counts as stopped either way.
HRESULT CBaseFilter::Stop() {
    CAutoLock guard(*lock_);
    HRESULT result = S_OK;
    if (state_ != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    state_ = State_Stopped;
    return result;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock guard(*lock_);
    // Pins are activated only on the way out of the stopped state; coming from running, just the
    // state changes. A pin that fails ends the call before the state is written.
    if (state_ == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock guard(*lock_);
    start_ = start;
    if (state_ == State_Stopped) {
        // A stopped filter passes through Pause first, so its pins are activated before they are
        // told to run. Pause takes the same lock again, so the lock has to let its owning thread
        // in twice.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (state_ != State_Running) {
        for (int i = 0; i < GetPinCount(); ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
    }
    state_ = State_Running;
    return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock guard(*lock_);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // can't drop its last reference in between. Null just removes the clock.
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock guard(*lock_);
    if (clock_) clock_->AddRef();
    *clock = clock_;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** out) {
    if (!out) return E_POINTER;
    auto* pins = new (std::nothrow) CEnumPins(this, 0);
    if (!pins) return *out = nullptr, E_OUTOFMEMORY;
    pins->AddRef();
    *out = pins;
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** out) {
    if (!id || !out) return E_POINTER;
    *out = nullptr;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        // Matches the pin's name, which is the same text CBasePin::QueryId gives out as the id.
        if (pin && pin->Name() == id) {
            pin->AddRef();
            *out = pin;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    ZdsCopyName(info->achName, 128, name_);
    info->pGraph = graph_;
    // The graph goes out with a reference that the caller must release, although the filter itself
    // holds none.
    if (graph_) graph_->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock guard(*lock_);
    graph_ = graph;
    // Cleared first, so that a filter leaving its graph, or joining one without an event sink,
    // doesn't keep the former sink.
    sink_ = nullptr;
    if (graph_) {
        void* sink = nullptr;
        if (SUCCEEDED(graph_->QueryInterface(IID_IMediaEventSink, &sink))) {
            sink_ = static_cast<IMediaEventSink*>(sink);
            sink_->Release();  // the graph outlives its members
        }
    }
    name_ = name ? std::u16string(name) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = sink_;
    return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}

bool CBaseFilter::IsActive() {
    CAutoLock guard(*lock_);
    return state_ != State_Stopped;
}

bool CBaseFilter::IsStopped() { return state_ == State_Stopped; }

namespace {

// The system filter mapper between the calling thread's own COM brackets.
template <class Use>
HRESULT withMapper(Use use) {
    HRESULT init = CoInitialize(nullptr);
    // A failed CoInitialize must not be paired with CoUninitialize, so this returns at once.
    // S_FALSE, given when the thread was already initialized, counts as success and does need the
    // pairing.
    if (FAILED(init)) return init;
    ZdsRegisterClasses();
    void* mapper = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper, &mapper);
    if (SUCCEEDED(hr)) {
        hr = use(static_cast<IFilterMapper*>(mapper));
        // The mapper has to be released before CoUninitialize closes COM for this thread.
        static_cast<IFilterMapper*>(mapper)->Release();
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return hr;
}

}  // namespace

// Writes the filter first, then each pin followed by that pin's types, and stops at the first
// failure. Two pins with three types each make one filter call, two pin calls and six type calls.
// Entries written before a failure are not taken back here.
HRESULT CBaseFilter::Register() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;
    return withMapper([&](IFilterMapper* mapper) {
        HRESULT hr = mapper->RegisterFilter(*setup->clsID, setup->strName, setup->dwMerit);
        for (UINT p = 0; SUCCEEDED(hr) && p < setup->nPins; ++p) {
            const AMOVIESETUP_PIN& pin = setup->lpPin[p];
            hr = mapper->RegisterPin(*setup->clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                     pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL,
                                     pin.strConnectsToPin);
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nTypes; ++t)
                hr = mapper->RegisterPinType(*setup->clsID, pin.strName, *pin.lpTypes[t].clsMajorType,
                                             *pin.lpTypes[t].clsMinorType);
        }
        return hr;
    });
}

HRESULT CBaseFilter::Unregister() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;
    HRESULT hr = withMapper([&](IFilterMapper* mapper) { return mapper->UnregisterFilter(*setup->clsID); });
    // A filter that isn't registered counts as unregistered, so calling this twice succeeds.
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_OK : hr;
}
