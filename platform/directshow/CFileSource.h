#pragma once
// The source filter of a local file: one output pin of MEDIATYPE_Stream from which the
// decoder that connects to it reads the file by name.
#include <string>

#include "CBasePin.h"
#include "CBaseFilter.h"

inline constexpr IID IID_IZdsFileSource = zdsGuid(0x3F0B9A21, 0x6C4E, 0x4D7A, 0x8E, 0x15, 0x92, 0x07, 0xB3, 0x5C, 0x61, 0xA4);

class IZdsFileSource : public IUnknown {
public:
    virtual const std::string& FileName() = 0;
};

class CFileSource : public CBaseFilter, public IZdsFileSource {
public:
    // The file must exist and be readable: E_OUTOFMEMORY or VFW_E_NOT_FOUND otherwise.
    static HRESULT Create(const std::string& path, CFileSource** out);
    ~CFileSource() override;

    HRESULT QueryInterface(REFIID iid, void** out) override { return NonDelegatingQueryInterface(iid, out); }
    ULONG AddRef() override { return CBaseFilter::AddRef(); }
    ULONG Release() override { return CBaseFilter::Release(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    const std::string& FileName() override { return path_; }

private:
    explicit CFileSource(std::string path);

    CCritSec filterLock_;
    std::string path_;
    CBasePin* pin_ = nullptr;
};
