/*
 * Checks a local file and wraps its name in a source filter with one stream output pin. Create
 * probes the path and closes it again, so the filter holds only the name and whoever connects
 * opens the file itself. The pin is built on the first GetPin call, which Create makes before
 * handing the filter out.
 */
#include "CFileSource.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "ZpLog.h"

namespace {

class CFileSourcePin final : public CBasePin {
public:
    CFileSourcePin(CBaseFilter* filter, CCritSec* lock)
        : CBasePin("File source pin", filter, lock, nullptr, u"Output", PINDIR_OUTPUT) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position != 0) return VFW_S_NO_MORE_ITEMS;
        *type = CMediaType(MEDIATYPE_Stream);
        type->SetFormatType(&FORMAT_None);
        return S_OK;
    }
    // Flushes travel downstream and so arrive at input pins; an output pin refuses them.
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
};

}  // namespace

HRESULT CFileSource::Create(const std::string& path, CFileSource** out) {
    *out = nullptr;
    // Opened without waiting, so that a FIFO or a device is refused at once instead of holding
    // the graph until something writes to it; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ZpLog::postWarn(0, "'%s' cannot be opened (%s)", path.c_str(), std::strerror(errno));
        return VFW_E_NOT_FOUND;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) {
        ZpLog::postWarn(0, "'%s' is not a regular file; it is not played", path.c_str());
        return VFW_E_NOT_FOUND;
    }
    auto* source = new (std::nothrow) CFileSource(path);
    // Asking for the pin here makes running out of memory a failure of Create instead of a null
    // pin later. No reference has been given out yet, so a plain delete is enough.
    if (!source || !source->GetPin(0)) {
        delete source;
        return E_OUTOFMEMORY;
    }
    // This reference belongs to the caller, who releases it.
    source->AddRef();
    *out = source;
    return S_OK;
}

CFileSource::CFileSource(std::string path)
    : CBaseFilter("File source", &filterLock_, CLSID_AsyncReader), path_(std::move(path)) {}

// The pin lives exactly as long as its filter.
CFileSource::~CFileSource() { delete pin_; }

HRESULT CFileSource::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out && iid == IID_IZdsFileSource) {
        *out = static_cast<IZdsFileSource*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

CBasePin* CFileSource::GetPin(int n) {
    if (n != 0) return nullptr;
    if (!pin_) pin_ = new (std::nothrow) CFileSourcePin(this, &filterLock_);
    return pin_;
}
