#pragma once
// The page's fetch server and the control's client of it: a page that registers a server
// receives every download the world asks for and feeds the bytes back through the client.
#include "ZcCom.h"
#include "ZcVariant.h"

inline constexpr IID IID_IUZPFetchServer{0x3C1E5A70, 0x6D2B, 0x4B8F, {0x9E, 0x14, 0x52, 0xA7, 0x0C, 0x3D, 0x81, 0x6F}};
inline constexpr IID IID_IUZPFetchClient{0x3C1E5A71, 0x6D2B, 0x4B8F, {0x9E, 0x14, 0x52, 0xA7, 0x0C, 0x3D, 0x81, 0x6F}};

class IUZPFetchClient : public IUnknown {
public:
    virtual HRESULT OnStartBinding(HRESULT status) = 0;
    // size bytes at pBytes; totalRead: the bytes the server delivered before this block.
    virtual HRESULT OnDataAvailable(ULONG size, ULONG totalRead, BSTR mimeType, unsigned char* bytes,
                                    IUnknown* dataCustom) = 0;
    virtual HRESULT OnStopBinding(HRESULT result) = 0;
};

class IUZPFetchServer : public IUnknown {
public:
    virtual HRESULT Download(IUZPFetchClient* client, BSTR url, IUnknown* dataCustom, short relative) = 0;
};
