/*
 * Declares the abstract interfaces through which streams, monikers, bind contexts and services are
 * reached, with their ids and the small structures they pass. Callers hold IUnknown-based pointers
 * and get from one interface to another by QueryInterface. The order of the virtual methods fixes
 * their slots in the vtable, so inserting or moving one breaks callers and implementers that are
 * not rebuilt together. Inheritance stacks these slots: a moniker starts with those of
 * IPersistStream.
 */
#pragma once
// Streams, monikers, bind contexts and service providers: what a control asks its site for
// and what downloads are read through.
#include "ZcVariant.h"
#include "ZsWin32Types.h"

// These are the published ids. QueryInterface compares all 128 bits, so a single wrong digit makes
// an interface impossible to find.
inline constexpr IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IBindCtx{0x0000000E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IMoniker{0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IPersistStream{0x00000109, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IServiceProvider{0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};

// Holds the whole 64-bit value only; there are no separate low and high halves to set.
struct LARGE_INTEGER {
    int64_t QuadPart;
};
struct ULARGE_INTEGER {
    uint64_t QuadPart;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Named here for the signatures that pass them; not offered.
struct STATSTG;
// Declared without a body: pointers to these can be passed along, but calling a method through one
// does not compile.
class IEnumMoniker;
class IEnumString;
class IRunningObjectTable;

class ISequentialStream : public IUnknown {
public:
    // The end of the stream can show as a success with fewer bytes than asked for, so a reading
    // loop must go by the count in read and not by the result alone.
    virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
};

class IStream : public ISequentialStream {
public:
    // Moving by 0 from STREAM_SEEK_CUR changes nothing and reports the current position.
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    // Copies from this stream's current position, not from its start, and moves both streams on.
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* status, DWORD flags) = 0;
    // The copy shares the bytes but has a seek position of its own.
    virtual HRESULT Clone(IStream** copy) = 0;
};

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

class IPersistStream : public IPersist {
public:
    // S_OK means changed and S_FALSE unchanged. Both are successes, so compare with S_OK exactly.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    // clearDirty tells the object whether to count itself as unchanged afterwards; false suits
    // saving a copy elsewhere.
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
};

struct BIND_OPTS {
    // To be set to the structure's size before it is passed, in GetBindOptions as well, so that
    // the callee knows how much it may fill.
    DWORD cbStruct;
    DWORD grfFlags;
    DWORD grfMode;
    DWORD dwTickCountDeadline;
};

class IBindCtx : public IUnknown {
public:
    virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
    virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
    virtual HRESULT ReleaseBoundObjects() = 0;
    virtual HRESULT SetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
    // Parameters are found again by this text key, which lets the caller of a binding pass objects
    // to the moniker that carries it out.
    virtual HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) = 0;
    virtual HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) = 0;
    virtual HRESULT EnumObjectParam(IEnumString** keys) = 0;
    virtual HRESULT RevokeObjectParam(LPOLESTR key) = 0;
};

class IMoniker : public IPersistStream {
public:
    // left is the part that stands before this moniker in a composite, or null when there is none.
    // The iid chooses the interface returned in out.
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) = 0;
    virtual HRESULT Reduce(IBindCtx* context, DWORD howFar, IMoniker** toLeft, IMoniker** reduced) = 0;
    virtual HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) = 0;
    virtual HRESULT Enum(BOOL forward, IEnumMoniker** monikers) = 0;
    // Answers by S_OK or S_FALSE, so SUCCEEDED would take different monikers for equal ones.
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(DWORD* hash) = 0;
    virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) = 0;
    virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
    virtual HRESULT Inverse(IMoniker** inverse) = 0;
    virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
    virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** relative) = 0;
    // The name is task memory (CoTaskMemFree).
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    // eaten receives how many characters of the name were understood, which lets a caller go on
    // with the rest.
    virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                     IMoniker** out) = 0;
    virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;
};

class IServiceProvider : public IUnknown {
public:
    // service names who should answer and iid which interface of it is wanted; the two may differ.
    // The caller owns the reference returned in out and must release it.
    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;
};

// A new bind context: objects bound and keyed parameters held for the binding; no running
// object table.
HRESULT CreateBindCtx(DWORD reserved, IBindCtx** out);
