/*
 * Holds the streaming thread inside Receive until its sample is due, dropped or given up, so the
 * sender keeps pace with the clock. Run, Pause, Stop and BeginFlush never touch the sample: they
 * change the state or abort_ and then set renderEvent_, and the loop in Receive tests both again.
 * eos_ notes that the stream has ended, eosDelivered_ that the graph has been told.
 */
#include "CBaseRenderer.h"

#include <new>

#include "CRendererInputPin.h"

CBaseRenderer::CBaseRenderer(const CLSID& clsid, const char* name, HRESULT*, ZcModule* module)
    : CBaseFilter(name, &interfaceLock_, clsid, module) {}

CBaseRenderer::~CBaseRenderer() { delete m_pInputPin; }

CBasePin* CBaseRenderer::GetPin(int n) {
    if (n != 0) return nullptr;
    // Made on first use; when memory runs out the result is null and a later call tries again.
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, u"In");
    }
    return m_pInputPin;
}

HRESULT CBaseRenderer::Stop() {
    {
        CAutoLock guard(interfaceLock_);
        // Raised before the event is set, so that the thread it wakes finds abort_ true and gives
        // up its sample.
        abort_ = true;
        renderEvent_.Set();
    }
    HRESULT hr = CBaseFilter::Stop();
    CAutoLock guard(interfaceLock_);
    eos_ = false;
    eosDelivered_ = false;
    firstSampleSeen_ = false;
    return hr;
}

HRESULT CBaseRenderer::Pause() {
    CAutoLock guard(interfaceLock_);
    // Read before the base class can change the state. Pausing a running filter keeps
    // eosDelivered_, so the next Run sends no second EC_COMPLETE.
    bool fromStopped = state_ == State_Stopped;
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    if (fromStopped) {
        abort_ = false;
        eos_ = false;
        eosDelivered_ = false;
        firstSampleSeen_ = false;
    }
    renderEvent_.Set();
    return S_OK;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
    CAutoLock guard(interfaceLock_);
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr)) return hr;
    renderEvent_.Set();
    // An end of stream that came while paused was only noted; it goes out now.
    if (eos_ && !eosDelivered_) SendEndOfStream();
    return S_OK;
}

bool CBaseRenderer::StreamTime(REFERENCE_TIME* now) {
    IReferenceClock* clock = nullptr;
    GetSyncSource(&clock);
    if (!clock) return false;
    REFERENCE_TIME time = 0;
    clock->GetTime(&time);
    clock->Release();
    *now = time - start_;
    return true;
}

HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
    return clock_ ? E_FAIL : S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    {
        CAutoLock guard(rendererLock_);
        if (m_pMediaSample) return E_UNEXPECTED;
        if (eos_) return VFW_E_SAMPLE_REJECTED;
        m_pMediaSample = sample;
        sample->AddRef();
    }
    auto done = [&](HRESULT hr) {
        CAutoLock guard(rendererLock_);
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
        return hr;
    };
    if (!firstSampleSeen_ && state_ == State_Paused) {
        firstSampleSeen_ = true;
        OnReceiveFirstSample(sample);
    }
    firstSampleSeen_ = true;
    for (;;) {
        // The reset must come before the tests: a Set arriving after it leaves the event
        // signalled, and the wait below returns at once. Resetting after the tests could wipe out
        // the wake-up from Run or Stop and leave the thread waiting.
        renderEvent_.Reset();
        if (abort_) return done(S_FALSE);
        if (state_ != State_Running) {
            // Woken by Run, Stop or a flush.
            renderEvent_.Wait();
            continue;
        }
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
        if (FAILED(sample->GetTime(&start, &end))) start = end = 0;
        HRESULT decision = ShouldDrawSampleNow(sample, &start, &end);
        if (decision == S_FALSE) return done(S_OK);
        if (decision == S_OK) break;
        IReferenceClock* clock = nullptr;
        GetSyncSource(&clock);
        if (!clock) break;
        DWORD_PTR cookie = 0;
        HRESULT advised = clock->AdviseTime(start_, start, &renderEvent_, &cookie);
        OnWaitStart();
        if (SUCCEEDED(advised)) renderEvent_.Wait();
        OnWaitEnd();
        if (SUCCEEDED(advised)) clock->Unadvise(cookie);
        clock->Release();
        if (abort_) return done(S_FALSE);
        if (state_ != State_Running) continue;
        REFERENCE_TIME now = 0;
        // Pause sets the same event, so waking does not prove that the sample is due; if it is
        // still early, it is judged again.
        if (StreamTime(&now) && now < start) continue;
        break;
    }
    PrepareRender();
    HRESULT hr = Render(sample);
    return done(hr);
}

HRESULT CBaseRenderer::Render(IMediaSample* sample) {
    OnRenderStart(sample);
    HRESULT hr = DoRenderSample(sample);
    OnRenderEnd(sample);
    return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
    CAutoLock guard(interfaceLock_);
    if (state_ == State_Stopped) return S_OK;
    eos_ = true;
    if (state_ == State_Running) SendEndOfStream();
    return S_OK;
}

HRESULT CBaseRenderer::SendEndOfStream() {
    if (!eos_ || eosDelivered_) return S_OK;
    // Allows one EC_COMPLETE per end of stream, until a stop, a flush or a start from stopped
    // clears the flag.
    eosDelivered_ = true;
    return NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

HRESULT CBaseRenderer::BeginFlush() {
    abort_ = true;
    renderEvent_.Set();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    CAutoLock guard(interfaceLock_);
    abort_ = false;
    eos_ = false;
    eosDelivered_ = false;
    firstSampleSeen_ = false;
    return S_OK;
}
