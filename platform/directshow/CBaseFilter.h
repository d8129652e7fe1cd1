#pragma once
// The common filter: state, clock, graph membership and pin enumeration over the
// subclass's GetPinCount and GetPin. The pins' reference calls go to their filter, so the
// filter lives while any of its pins is referenced.
#include <atomic>
#include <string>

#include "CCritSec.h"
#include "ZdsDirectShow.h"

class CBasePin;
class ZcModule;

class CBaseFilter : public IBaseFilter, public IAMovieSetup {
public:
    // lock guards the state; module, when given, is locked while the filter lives.
    CBaseFilter(const char* name, CCritSec* lock, const CLSID& clsid, ZcModule* module = nullptr);
    CBaseFilter(const CBaseFilter&) = delete;
    CBaseFilter& operator=(const CBaseFilter&) = delete;
    virtual ~CBaseFilter();

    HRESULT QueryInterface(REFIID iid, void** out) override { return NonDelegatingQueryInterface(iid, out); }
    ULONG AddRef() override;
    ULONG Release() override;
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** out);

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** out) override;
    HRESULT FindPin(LPCWSTR id, IPin** out) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* info) override;

    // Registration through the filter mapper from GetSetupData; a filter without setup data
    // answers S_FALSE.
    HRESULT Register() override;
    HRESULT Unregister() override;
    // The filter's registration record (see ZdsSetup.h), or null.
    virtual const struct AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    virtual int GetPinCount() = 0;
    // Not referenced.
    virtual CBasePin* GetPin(int n) = 0;

    // Hands an event to the graph's event sink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);
    bool IsActive();
    bool IsStopped();
    FILTER_STATE State() { return state_; }
    IFilterGraph* GetFilterGraph() { return graph_; }
    const std::u16string& Name() const { return name_; }
    CCritSec* pStateLock() { return lock_; }

protected:
    CCritSec* lock_;
    // Read by streaming threads without the lock.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    IReferenceClock* clock_ = nullptr;
    std::atomic<REFERENCE_TIME> start_{0};
    CLSID clsid_;
    IFilterGraph* graph_ = nullptr;  // not referenced: the graph holds the filter
    IMediaEventSink* sink_ = nullptr;  // not referenced, as the graph
    std::u16string name_;
    std::string debugName_;

private:
    std::atomic<ULONG> refs_{0};
    ZcModule* module_;
};

// Wide text helpers for pin and filter names.
std::u16string ZdsWiden(const char* text);
std::string ZdsNarrow(const std::u16string& text);
void ZdsCopyName(WCHAR* target, size_t size, const std::u16string& name);
