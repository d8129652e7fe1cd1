/*
 * Gives the filters, pins and allocators a common language: identifiers built at compile time,
 * result codes, plain structures and abstract interfaces. Objects are found by class identifier
 * and asked for interfaces by IID; filters are joined into a graph, their pins agree on an
 * AM_MEDIA_TYPE, and IMediaSample buffers from an IMemAllocator then carry the data. Control
 * enters at the graph's interfaces and reaches the filters through IMediaFilter. Because callers
 * depend on slot positions, a method moved, added or removed in the middle of an interface breaks
 * them, as it does in every interface derived from it.
 */
#pragma once
// The filter-graph interfaces, identifiers, structures and result codes, with the names and
// values their users expect. Interfaces are pure virtual classes in slot order (see
// ZcUnknown.h); every pointer handed out carries a reference for the caller.
#include <cstdint>

#include "ZcCom.h"
#include "ZsWaveFormat.h"

using REFERENCE_TIME = int64_t;  // 100-ns units
using LONGLONG = int64_t;
using OAEVENT = intptr_t;
using OAFilterState = int32_t;
// Both handle types below are pointers to this class, so the compiler does not tell an event from
// a semaphore.
class CAMEvent;
using HEVENT = CAMEvent*;
using HSEMAPHORE = CAMEvent*;

// ---- identifiers -------------------------------------------------------------------------
inline constexpr GUID zdsGuid(uint32_t a, uint16_t b, uint16_t c, uint8_t d0, uint8_t d1, uint8_t d2,
                              uint8_t d3, uint8_t d4, uint8_t d5, uint8_t d6, uint8_t d7) {
    // The first three fields are numbers and the last eight are single bytes, in the order the
    // identifier is written.
    return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}
// The family {xxxxxxxx-0AD4-11CE-B03A-0020AF0BA770}.
inline constexpr GUID zdsQuartzIid(uint32_t a) {
    // For example, 0x56A86891 gives {56A86891-0AD4-11CE-B03A-0020AF0BA770}, the identifier of
    // IPin.
    return zdsGuid(a, 0x0AD4, 0x11CE, 0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
}
// The family {xxxxxxxx-524F-11CE-9F53-0020AF0BA770}.
inline constexpr GUID zdsQuartzClass(uint32_t a) {
    // This family holds class identifiers as well as the stream type and the RGB subtypes, so the
    // first number must differ across all of them.
    return zdsGuid(a, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
}
// Types made from a four-character code or a wave format tag.
inline constexpr GUID zdsFourCC(uint32_t a) {
    // A character code is read from its lowest byte: 0x73647561 holds 61 75 64 73, which spells
    // auds. A format tag is used as it is, so 0x55 gives {00000055-0000-0010-8000-00AA00389B71}.
    return zdsGuid(a, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
}

// QueryInterface compares these values, so each must match what the other side was built with.
// Those outside the common family are written out in full.
inline constexpr IID IID_IPin = zdsQuartzIid(0x56A86891);
inline constexpr IID IID_IEnumPins = zdsQuartzIid(0x56A86892);
inline constexpr IID IID_IEnumMediaTypes = zdsGuid(0x89C31040, 0x846B, 0x11CE, 0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
inline constexpr IID IID_IFilterGraph = zdsQuartzIid(0x56A8689F);
inline constexpr IID IID_IEnumFilters = zdsQuartzIid(0x56A86893);
inline constexpr IID IID_IMediaFilter = zdsQuartzIid(0x56A86899);
inline constexpr IID IID_IBaseFilter = zdsQuartzIid(0x56A86895);
inline constexpr IID IID_IReferenceClock = zdsQuartzIid(0x56A86897);
inline constexpr IID IID_IMediaSample = zdsQuartzIid(0x56A8689A);
inline constexpr IID IID_IMemAllocator = zdsQuartzIid(0x56A8689C);
inline constexpr IID IID_IMemInputPin = zdsQuartzIid(0x56A8689D);
inline constexpr IID IID_IMediaEventSink = zdsQuartzIid(0x56A868A2);
inline constexpr IID IID_IFilterMapper = zdsQuartzIid(0x56A868A3);
inline constexpr IID IID_IGraphBuilder = zdsQuartzIid(0x56A868A9);
inline constexpr IID IID_IMediaControl = zdsQuartzIid(0x56A868B1);
inline constexpr IID IID_IMediaEvent = zdsQuartzIid(0x56A868B6);
inline constexpr IID IID_IMediaSeeking = zdsGuid(0x36B73880, 0xC2C8, 0x11CF, 0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60);
inline constexpr IID IID_IAMovieSetup = zdsGuid(0xA3D8CEC0, 0x7E5A, 0x11CF, 0xBB, 0xC5, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x20);

inline constexpr CLSID CLSID_SystemClock = zdsQuartzClass(0xE436EBB1);
inline constexpr CLSID CLSID_FilterMapper = zdsQuartzClass(0xE436EBB2);
inline constexpr CLSID CLSID_FilterGraph = zdsQuartzClass(0xE436EBB3);
inline constexpr CLSID CLSID_AsyncReader = zdsQuartzClass(0xE436EBB5);
inline constexpr CLSID CLSID_MPEGLayer3Decoder =
    zdsGuid(0x38BE3000, 0xDBF4, 0x11D0, 0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D);
// The layer's own demultiplexing decoder, which Render inserts behind a file source.
inline constexpr CLSID CLSID_ZdsMediaDecoder =
    zdsGuid(0x7A1C2E40, 0x5B3D, 0x4F61, 0x9C, 0x2A, 0x31, 0x6E, 0x48, 0x0B, 0xD5, 0x17);

inline constexpr GUID MEDIATYPE_Video = zdsFourCC(0x73646976);   // 'vids'
inline constexpr GUID MEDIATYPE_Audio = zdsFourCC(0x73647561);   // 'auds'
inline constexpr GUID MEDIATYPE_Stream = zdsQuartzClass(0xE436EB83);
inline constexpr GUID MEDIASUBTYPE_NULL = GUID_NULL;
// The numbers follow the list, not the depth: RGB565 comes before RGB555. Derive nothing about the
// pixel size from them.
inline constexpr GUID MEDIASUBTYPE_RGB1 = zdsQuartzClass(0xE436EB78);
inline constexpr GUID MEDIASUBTYPE_RGB4 = zdsQuartzClass(0xE436EB79);
inline constexpr GUID MEDIASUBTYPE_RGB8 = zdsQuartzClass(0xE436EB7A);
inline constexpr GUID MEDIASUBTYPE_RGB565 = zdsQuartzClass(0xE436EB7B);
inline constexpr GUID MEDIASUBTYPE_RGB555 = zdsQuartzClass(0xE436EB7C);
inline constexpr GUID MEDIASUBTYPE_RGB24 = zdsQuartzClass(0xE436EB7D);
inline constexpr GUID MEDIASUBTYPE_RGB32 = zdsQuartzClass(0xE436EB7E);
// The numbers are wave format tags, 1 for PCM and 0x55 for layer-3, the same values that stand in
// wFormatTag.
inline constexpr GUID MEDIASUBTYPE_PCM = zdsFourCC(0x00000001);
inline constexpr GUID MEDIASUBTYPE_MP3 = zdsFourCC(0x00000055);
inline constexpr GUID FORMAT_None = zdsGuid(0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
// The format identifier tells what pbFormat points to: a VIDEOINFOHEADER for this one and a
// WAVEFORMATEX for the next. The two differ only in the last digit of the first group.
inline constexpr GUID FORMAT_VideoInfo = zdsGuid(0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
inline constexpr GUID FORMAT_WaveFormatEx = zdsGuid(0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);

// The same value as MEDIASUBTYPE_NULL. Only the place where it is used tells which is meant.
inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
inline constexpr GUID TIME_FORMAT_FRAME = zdsGuid(0x7B785570, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
inline constexpr GUID TIME_FORMAT_SAMPLE = zdsGuid(0x7B785572, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = zdsGuid(0x7B785574, 0x8C82, 0x11CF, 0xBC, 0x0C, 0x00, 0xAA, 0x00, 0xAC, 0x74, 0xF6);

// ---- result codes and events ---------------------------------------------------------------
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
// A success code like the one above: the top bit is clear, so SUCCEEDED accepts it. Where the
// difference matters, compare with S_OK.
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = 0x00040242;
// From here on the codes have the top bit set, which makes them failures. They are written as
// unsigned numbers because they exceed the positive range of a 32-bit HRESULT.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = zcResult(0x80040200u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = zcResult(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = zcResult(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = zcResult(0x80040208u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = zcResult(0x80040209u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = zcResult(0x8004020Au);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = zcResult(0x80040211u);
inline constexpr HRESULT VFW_E_SIZENOTSET = zcResult(0x80040212u);
inline constexpr HRESULT VFW_E_NO_CLOCK = zcResult(0x80040213u);
inline constexpr HRESULT VFW_E_NOT_FOUND = zcResult(0x80040216u);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = zcResult(0x80040218u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = zcResult(0x80040224u);
inline constexpr HRESULT VFW_E_WRONG_STATE = zcResult(0x80040227u);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = zcResult(0x8004022Au);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = zcResult(0x8004022Bu);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = zcResult(0x8004022Cu);
inline constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = zcResult(0x80040240u);
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = zcResult(0x80040249u);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = zcResult(0x80040251u);
inline constexpr HRESULT VFW_E_NO_TIME_FORMAT = zcResult(0x80040252u);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = zcResult(0x80040265u);

// Event codes, passed as the code of IMediaEventSink::Notify and read back through
// IMediaEvent::GetEvent.
inline constexpr long EC_COMPLETE = 0x01;
inline constexpr long EC_USERABORT = 0x02;
inline constexpr long EC_ERRORABORT = 0x03;

// A higher merit is preferred when filters are chosen. The levels lie 0x200000 apart, which leaves
// room for values between them.
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;

// ---- structures --------------------------------------------------------------------------
struct AM_MEDIA_TYPE {
    // The major type, subtype and format type are judged together with the format block. A plain
    // copy of the structure shares pbFormat and pUnk with the source, so a copy that lives on its
    // own needs its own block and its own reference.
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    // Bytes of one sample when the size is fixed. For 16-bit stereo PCM the layer-3 decoder sets
    // it to the block size, 4.
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    // Test this against the size of the expected structure before casting pbFormat; formattype
    // alone does not prove that the block is long enough.
    ULONG cbFormat;
    BYTE* pbFormat;  // task memory
};


// The size is fixed because the header lies inside VIDEOINFOHEADER, whose own size is checked
// below.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // Length of one frame in 100-ns units: 25 frames a second give 400000.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
// Two rectangles of 16 bytes, two 4-byte rates, an 8-byte time and the 40-byte header: 32 + 8 + 8
// + 40 = 88, with no padding.
static_assert(sizeof(VIDEOINFOHEADER) == 88);

// Bytes of one bottom-up DIB row: rows are padded to 4 bytes.
constexpr long zdsDibRowBytes(long width, long bitCount) { return ((width * bitCount + 31) / 32) * 4; }

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// IMediaControl::GetState hands these values out as an OAFilterState, a 32-bit integer.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Named ahead because the two structures below point to interfaces that are declared further down.
class IBaseFilter;
class IFilterGraph;
struct PIN_INFO {
    IBaseFilter* pFilter;  // referenced
    PIN_DIRECTION dir;
    // The 128 places include the closing zero, so at most 127 characters fit.
    WCHAR achName[128];
};
struct FILTER_INFO {
    WCHAR achName[128];
    IFilterGraph* pGraph;  // referenced
};
// What the two sides of a connection agree on for their buffers. The layer-3 decoder asks for at
// least 4 buffers of 32768 bytes, 131072 in all, with alignment 1 and no prefix.
struct ALLOCATOR_PROPERTIES {
    // Also the number of samples that can be out at once; with all of them held, GetBuffer has to
    // wait.
    long cBuffers;
    long cbBuffer;
    long cbAlign;
    long cbPrefix;
};

// The low two bits hold one of four ways to move, not two separate flags. Mask with
// AM_SEEKING_PositioningBitsMask and compare: a test of bit 2 alone would match both relative (2)
// and incremental (3).
enum AM_SEEKING_SEEKING_FLAGS : DWORD {
    AM_SEEKING_NoPositioning = 0,
    AM_SEEKING_AbsolutePositioning = 1,
    AM_SEEKING_RelativePositioning = 2,
    AM_SEEKING_IncrementalPositioning = 3,
    AM_SEEKING_PositioningBitsMask = 3,
};
// Unlike the positioning values, the capabilities are separate bits and may be combined.
inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x100;

// ---- interfaces --------------------------------------------------------------------------
class IReferenceClock : public IUnknown {
public:
    // The time is in 100-ns units. Its zero point says nothing by itself; differences between two
    // readings are what count.
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Sets event once the clock reaches baseTime + streamTime.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                               DWORD_PTR* cookie) = 0;
    // Signals the semaphore again and again, first at startTime and then once each periodTime,
    // until the cookie is given back.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                   HSEMAPHORE semaphore, DWORD_PTR* cookie) = 0;
    // Takes the cookie from either of the two calls above.
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
};

// Root of the filter chain: IMediaFilter and IBaseFilter derive from it in turn, so GetClassID
// comes before their own slots.
class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

class IMediaFilter : public IPersist {
public:
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // Sample times count from start. With start at 50000000, a sample stamped 10000000 is due when
    // the clock reads 60000000, the sum AdviseTime forms from its first two arguments.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(DWORD msTimeout, FILTER_STATE* state) = 0;
    // A null clock means running without one, so samples are not held back until their times.
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

class IPin;
class IEnumPins : public IUnknown {
public:
    // The caller gives room for count pointers. Fewer may come back near the end, so fetched tells
    // how many are valid, and each of those has to be released.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** out) = 0;
};

class IEnumMediaTypes : public IUnknown {
public:
    // Each type and its format block are task memory the caller frees.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** out) = 0;
};

class IBaseFilter : public IMediaFilter {
public:
    virtual HRESULT EnumPins(IEnumPins** out) = 0;
    // The id is the string that IPin::QueryId gives, which need not be the name in PIN_INFO.
    virtual HRESULT FindPin(LPCWSTR id, IPin** out) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // A null graph tells the filter that it has left its graph.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* info) = 0;
};

class IPin : public IUnknown {
public:
    // Called on the pin that starts the connection. It settles on a type and offers itself to the
    // other pin through ReceiveConnection.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // The string is task memory that the caller frees.
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** out) = 0;
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    // This call and the three after it travel downstream with the data. The layer-3 decoder and
    // the renderer pin each override some of them to act on the stream and pass the call on.
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    // Tells how the times of the following samples are to be read. With start 0 and rate 2, media
    // time 20000000 arrives as sample time 10000000.
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

// Carries two separate time pairs. The sample times tell when to present the data, with the rate
// applied; the media times tell its place in the source. The layer-3 decoder fills in both.
class IMediaSample : public IUnknown {
public:
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual long GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    // The answer is S_OK for yes and S_FALSE for no. Both are success codes, so SUCCEEDED cannot
    // tell them apart; the same holds for IsPreroll and IsDiscontinuity.
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    // Bytes in use, as against the capacity that GetSize gives. A reader must go by this number,
    // because the rest of the buffer may hold old data.
    virtual long GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(long length) = 0;
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

// The calls have an order: SetProperties while decommitted, then Commit, then GetBuffer for each
// sample, and Decommit at the end.
class IMemAllocator : public IUnknown {
public:
    // The numbers put in actual may differ from those requested, so a caller with a firm minimum
    // has to look at them.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every GetBuffer waiting and makes later ones fail.
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                              DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

// Not derived from IPin. An output pin asks the connected pin for this interface with
// QueryInterface before it can agree on an allocator or deliver samples.
class IMemInputPin : public IUnknown {
public:
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // S_OK asks for more data. S_FALSE is a success code too, but it tells the sender to stop, so
    // compare with S_OK.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    // Tells in processed how many samples were taken, which can be fewer than count when one of
    // them is refused.
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
    virtual HRESULT ReceiveCanBlock() = 0;
};

class IEnumFilters : public IUnknown {
public:
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** out) = 0;
};

class IFilterGraph : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** out) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    // Joins exactly these two pins, with no other filter between them. IGraphBuilder::Connect may
    // put filters in between.
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

// Adds the building of whole chains to the graph's plain bookkeeping; its slots follow those of
// IFilterGraph.
class IGraphBuilder : public IFilterGraph {
public:
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    // Can succeed with VFW_S_PARTIAL_RENDER when some of the streams found no way to a renderer.
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;
};

// The sending end of the event queue: filters report here, and the application reads the events
// through IMediaEvent.
class IMediaEventSink : public IUnknown {
public:
    virtual HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Pause and Stop have the same signatures as in IMediaFilter, so in a class derived from both one
// override fills both slots. Run and GetState take different arguments and need an override each.
class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* state) = 0;
    virtual HRESULT StopWhenReady() = 0;
};

class IMediaEvent : public IUnknown {
public:
    virtual HRESULT GetEventHandle(OAEVENT* event) = 0;
    // E_ABORT when no event came within msTimeout.
    virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long msTimeout) = 0;
    virtual HRESULT WaitForCompletion(long msTimeout, long* code) = 0;
    virtual HRESULT CancelDefaultHandling(long code) = 0;
    virtual HRESULT RestoreDefaultHandling(long code) = 0;
    // Each event got from GetEvent is given back here with the same code and parameters, since a
    // parameter may own memory or a reference.
    virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Positions are counted in the format chosen with SetTimeFormat, so the same number can mean
// 100-ns units, frames or samples.
class IMediaSeeking : public IUnknown {
public:
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    // Each pointer is read according to its own flags. With AM_SEEKING_NoPositioning that position
    // stays as it is.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    // Filters learn the rate through IPin::NewSegment, whose third argument carries it.
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};

class IAMovieSetup : public IUnknown {
public:
    virtual HRESULT Register() = 0;
    virtual HRESULT Unregister() = 0;
};

// Registration goes from the outside in: a filter, then its pins, then the types of each pin.
// RegisterPinType finds the pin by the filter's identifier and the pin's name, so both must be
// given as they were before.
class IFilterMapper : public IUnknown {
public:
    virtual HRESULT RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) = 0;
    virtual HRESULT RegisterFilterInstance(CLSID clsid, LPCWSTR name, CLSID* instance) = 0;
    virtual HRESULT RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                                BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) = 0;
    // The types are passed as CLSID, which is the same structure as GUID, so MEDIATYPE_Audio and
    // the like can be given directly.
    virtual HRESULT RegisterPinType(CLSID filter, LPCWSTR pin, CLSID majorType, CLSID subType) = 0;
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the filter is not registered.
    virtual HRESULT UnregisterFilter(CLSID filter) = 0;
    virtual HRESULT UnregisterFilterInstance(CLSID instance) = 0;
    virtual HRESULT UnregisterPin(CLSID filter, LPCWSTR name) = 0;
    virtual HRESULT EnumMatchingFilters(IUnknown** out, DWORD merit, BOOL inputNeeded, CLSID inMajor,
                                        CLSID inSub, BOOL rendered, BOOL outputNeeded, CLSID outMajor,
                                        CLSID outSub) = 0;
};

// The layer's decoder plays its streams round and round when asked: at the end of a stream
// it goes on from the start, each lap's sample times following on from the last, so that the
// next lap's first samples wait in the renderers before the lap under way ends.
inline constexpr IID IID_IZdsLooping = zdsGuid(0x7A1C2E41, 0x5B3D, 0x4F61, 0x9C, 0x2A, 0x31, 0x6E, 0x48, 0x0B, 0xD5, 0x17);

// Its identifier differs from CLSID_ZdsMediaDecoder only in the first group, 7A1C2E41 against
// 7A1C2E40, so take care not to swap the two.
class IZdsLooping : public IUnknown {
public:
    // E_FAIL when the length of the media is unknown: its streams end as before.
    virtual HRESULT SetLooping(BOOL loop) = 0;
};

// Registers the layer's classes (filter graph, filter mapper, system clock, the layer's
// decoders) with CoRegisterClassObject for the process; later calls do nothing. The calling
// thread must have entered COM.
HRESULT ZdsRegisterClasses();
