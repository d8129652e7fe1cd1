#include "ZxDownloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "VbString.h"
#include "ZcText.h"
#include "ZpFetchRequest.h"
#include "ZpLog.h"
#include "ZpLogOwner.h"
#include "ZpStreamReceiver.h"
#include "ZuUrl.h"
#include "ZuUrlmon.h"
#include "ZxBindStatusCallback.h"
#include "ZxControlParts.h"
#include "ZxFetchClient.h"
#include "ZxHeadContainer.h"
#include "ZxLinks.h"
#include "ZxLocalRead.h"

namespace {

constexpr int32_t kComplete = 0;
constexpr int32_t kFailed = 2;

bool isNetworkUrl(const std::string& url) {
    std::string scheme = ZuUrl::scheme(url);
    return scheme == "http" || scheme == "https";
}

bool exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

const char* openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EACCES:
    case EPERM:
        return "permission denied";
    default:
        return std::strerror(error);
    }
}

}  // namespace

void ZxDownloads::reportFailure(bool world, uint32_t code, const char* format, ...) {
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (world)
        ZpLog::postError(code, "%s", text);
    else
        ZpLog::postWarn((code & 0x3fffffffu) | 0x80000000u, "%s", text);
}

namespace {

std::string withoutFragment(const std::string& text) {
    size_t hash = text.find('#');
    return hash == std::string::npos ? text : text.substr(0, hash);
}

}  // namespace

ZxDownloads::ZxDownloads(ZxControlParts& parts) : mParts(parts), mLinks(std::make_unique<ZxLinks>(*this)) {}

ZxDownloads::~ZxDownloads() { sceneGone(); }

void ZxDownloads::sceneArrived() { mScene.store(true); }

void ZxDownloads::sceneGone() {
    mScene.store(false);
    std::vector<ZxDownload*> active;
    active.swap(mActive);
    for (ZxDownload* download : active) download->abort();
    mLinks->sceneGone();
}

void ZxDownloads::add(ZxDownload* download) { mActive.push_back(download); }

void ZxDownloads::remove(ZxDownload* download) {
    mActive.erase(std::remove(mActive.begin(), mActive.end(), download), mActive.end());
}

void ZxDownloads::startLoading() {
    std::string src = mParts.sourceUrl();
    if (src.empty()) {
        mParts.noWorldExpected();
        return;
    }
    // A link's world that arrived from the network is read from the copy kept of it.
    bool local = src.compare(0, 5, "file:") == 0 || (ZuUrl::scheme(src).empty() && exists(src)) ||
                 mLinks->hasArrived(src);
    if (local && mContainer) {
        // Read later from the loop, as every local read is.
        mContainer->fetchUrl(VbString(src.c_str()), nullptr, nullptr);
    } else {
        fetchUrl(VbString(src.c_str()), nullptr, nullptr);
    }
}

uint32_t ZxDownloads::fetchUrl(const VbString& urlText, const VbString* target, ZpFetchRequest* request) {
    std::string url = urlText.str();
    if (target && !target->str().empty()) {
        const std::string& frame = target->str();
        // The player's own pages, and links nothing waits on (mail), go to the container as
        // they are; a world's link is fetched first, so that one that fails costs nothing.
        if (frame == "newwindow" || frame == "target=newwindow" || !request)
            navigate(url, frame, false);
        else
            mLinks->follow(url, frame, request);
        return 0x20000000u;
    }
    ZpHostStreamRecord record;
    record.url = VbString(url.c_str());
    record.request = request;
    // The world of SRC is the one download asked for without a request.
    ZxFetchKind kind = request == nullptr ? ZxFetchKind::World : ZxFetchKind::File;

    std::string kept;
    if (kind == ZxFetchKind::World && mLinks->takeArrived(url, kept)) {
        fetchLocalFile(kept, record, kind);
        ::unlink(kept.c_str());
        return 0x20000000u;
    }
    if (mParts.fetchServer()) {
        download(url, record, kind);
        return 0x20000000u;
    }

    std::string scheme = ZuUrl::scheme(url);
    if (scheme == "mailto") {
        // Mail is not sent from here; a url list goes on to its next entry.
        ZpLog::postTrace("CUzp::fetchUrl: mail link '%s' not followed\n", url.c_str());
        endFailed(record, kind);
        return 0x20000000u;
    }
    if (!scheme.empty() && scheme != "file" && !isNetworkUrl(url)) {
        ZpLog::postWarn(0x800006d1u, "Halvorn Player: cannot download '%s'", url.c_str());
        endFailed(record, kind);
        return 0x20000000u;
    }
    std::string path;
    if (scheme == "file" && !localPath(url, path)) {
        if (url.size() > 5 && url[5] != '/')
            reportFailure(kind == ZxFetchKind::World, 0xc00006d3u,
                          "Halvorn Player: '%s' names no file by its whole path (file:///path); not read", url.c_str());
        else
            reportFailure(kind == ZxFetchKind::World, 0xc00006d3u,
                          "Halvorn Player: '%s' names another machine's file; not read", url.c_str());
        endFailed(record, kind);
        return 0x20000000u;
    }
    if (scheme == "file" || (scheme.empty() && localPath(url, path))) {
        // A relative path is recorded under the full path it names.
        if (scheme.empty() && ZuUrl::unescape(withoutFragment(url))[0] != '/') record.url = VbString(path.c_str());
        if (!mayReadLocally(url, kind)) {
            endFailed(record, kind);
            return 0x20000000u;
        }
        fetchLocalFile(path, record, kind);
        return 0x20000000u;
    }
    download(url, record, kind);
    return 0x20000000u;
}

bool ZxDownloads::localPath(const std::string& url, std::string& path, std::string* why) {
    std::string const scheme = ZuUrl::scheme(url);
    if (scheme == "file") {
        if (ZuUrl::filePath(url, path)) return true;
        if (why) *why = url.size() > 5 && url[5] != '/' ? "it names no file by its whole path (file:///path)"
                                                       : "it names another machine's file";
        return false;
    }
    if (!scheme.empty()) return false;
    // Only a text without a scheme is looked up on disk.
    path = ZuUrl::unescape(withoutFragment(url));
    if (!exists(path)) return false;
    if (path[0] != '/') {
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(path, error);
        if (!error) path = full.lexically_normal().string();
    }
    return true;
}

void ZxDownloads::download(const std::string& url, ZpHostStreamRecord& record, ZxFetchKind kind) {
    bool const world = kind == ZxFetchKind::World;
    std::u16string wide = ZcText::widen(url.c_str());
    bool relative = IsValidURL(nullptr, wide.c_str(), 0) == S_FALSE;
    if (IUZPFetchServer* server = mParts.fetchServer()) {
        if (!ZxFetchClient::download(*this, server, url, record, kind, relative))
            endFailed(record, kind, "the page's fetch server did not take it");
        return;
    }
    HRESULT hr = ZxBindStatusCallback::download(*this, url, record, kind, mParts.clientSite(), relative);
    if (hr == MK_S_ASYNCHRONOUS || hr == S_OK) return;
    // Left pending, the request would stall its world: it ends here.
    if (kind != ZxFetchKind::Link)
        reportFailure(world, 0xc00006d3u, "Halvorn Player: the download of '%s' could not start (0x%08x)", url.c_str(),
                      unsigned(hr));
    char why[64];
    std::snprintf(why, sizeof why, "its download could not start (0x%08x)", unsigned(hr));
    endFailed(record, kind, why);
}

bool ZxDownloads::mayReadLocally(const std::string& url, ZxFetchKind kind, std::string* why) {
    // The engine refuses what network content asks for by itself; this holds whatever else
    // reaches the control while its world came from the network.
    std::string src = mParts.sourceUrl();
    if (!isNetworkUrl(src)) return true;
    if (kind == ZxFetchKind::Link && why)
        *why = "the world '" + src + "' came from the network, and reads no local file";
    else
        ZpLog::postWarn(0x800006d8u, "Halvorn Player: '%s' is not read: the world '%s' came from the network",
                        url.c_str(), src.c_str());
    return false;
}

bool ZxDownloads::navigate(const std::string& rawUrl, const std::string& target, bool world) {
    IBindCtx* context = nullptr;
    if (FAILED(CreateBindCtx(0, &context)) || !context) return false;
    std::string url = ZuUrl::unescape(rawUrl);
    IOleClientSite* site = mParts.clientSite();
    HRESULT hr = S_OK;
    if (target == "target=newwindow" || target == "newwindow") {
        // The player's own pages: a feedback request is all in its query and its escapes.
        url = rawUrl;
        std::u16string wideUrl = ZcText::widen(url.c_str()), wideTarget = ZcText::widen(target.c_str());
        hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(), site, context, nullptr,
                                         HLNF_OPENINNEWWINDOW, 0);
        if (FAILED(hr)) ZpLog::postTrace("CUzp::fetchUrl: failed to link to newwindow");
    } else {
        // A world takes this control's place; anything else is the user's web browser's to open.
        DWORD const flags = world ? HLNF_INTERNALJUMP : HLNF_OPENINNEWWINDOW;
        std::u16string wideUrl = ZcText::widen(url.c_str()), wideTarget = ZcText::widen(target.c_str());
        hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(), mParts.controlUnknown(),
                                         context, nullptr, HLNF_INTERNALJUMP, 0);
        if (FAILED(hr))
            hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(), site, context, nullptr,
                                             flags, 0);
        // The world stays as it is.
        if (FAILED(hr))
            ZpLog::postWarn(0x800006d7u, "Halvorn Player: link to '%s' not followed: no container offers navigation",
                            url.c_str());
    }
    context->Release();
    return SUCCEEDED(hr);
}

void ZxDownloads::fetchLocalFile(const std::string& path, ZpHostStreamRecord& record, ZxFetchKind kind) {
    if (!mParts.sceneStreams()) return;
    // What is wrong with the file is told as the warning of the node that wanted it.
    const std::string owner = record.request ? record.request->getOwner() : std::string();
    ZpLogOwner saying(owner);
    FILE* file = nullptr;
    struct stat info {};
    // Why the file cannot be read, in the words a user expects.
    std::string why;
    bool notAFile = false;
    // Opened without waiting, so that a FIFO or a device is refused at once instead of
    // holding the player until something writes to it; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        why = openFailure(errno);
    } else if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
        notAFile = true;
        why = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(file = ::fdopen(fd, "rb"))) {
        why = openFailure(errno);
    } else {
        fd = -1;  // the stream owns it
    }
    if (fd >= 0) ::close(fd);
    if (!file) {
        // A link's one warning says it for its whole url list.
        if (kind == ZxFetchKind::Link)
            endFailed(record, kind, notAFile ? "it " + why : why);
        else if (notAFile)
            ZpLog::postWarn(0x800006d1u, "'%s' %s", path.c_str(), why.c_str());
        else
            ZpLog::postWarn(0x800006d1u, "cannot open '%s': %s", path.c_str(), why.c_str());
        if (kind != ZxFetchKind::Link) endFailed(record, kind);
        return;
    }
    ZxLocalRead::start(*this, file, record, kind);
}

void ZxDownloads::endFailed(ZpHostStreamRecord& record, ZxFetchKind kind, const std::string& why) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return;
    if (kind == ZxFetchKind::Link) {
        mLinks->stop(E_FAIL, record, false, why);
        return;
    }
    int32_t mode = 0;
    scene->openStream(VbString(""), &record, 0, &mode);
    scene->endStream(&record, kFailed);
    scene->closeStream(&record, kFailed, record.request);
    if (kind == ZxFetchKind::World) mParts.noWorldExpected();
}

ZxDownloads::Opened ZxDownloads::openStream(const std::string& mimeType, ZpHostStreamRecord& record,
                                            ZxFetchKind kind) {
    if (kind == ZxFetchKind::Link) return mLinks->open(mimeType, record);
    ZpStreamReceiver* scene = mParts.sceneStreams();
    int32_t mode = 0;
    if (!scene || scene->openStream(VbString(mimeType.c_str()), &record, 0, &mode) != 0x20000000u)
        return Opened::Refused;
    if (mode == 1) ZpLog::postTrace("CUzp:fetchUrl: Fetch as file not implemented yet\n");
    if (mode == 2) ZpLog::postTrace("CUzp:fetchUrl: Fetch as seekable not implemented yet\n");
    return Opened::Taken;
}

void ZxDownloads::stopBinding(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, ZxFetchKind kind,
                              const std::string& why) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return;
    if (kind == ZxFetchKind::Link) {
        mLinks->stop(result, record, dataSeen, why);
        return;
    }
    if (dataSeen && SUCCEEDED(result) && int32_t(scene->endStream(&record, kComplete)) >= 0) {
        scene->closeStream(&record, kComplete, record.request);
        return;
    }
    if (FAILED(result) && !why.empty()) {
        // The one warning about the download, naming the node that wanted it; the scene adds
        // none once it knows why.
        const std::string owner = record.request ? record.request->getOwner() : std::string();
        ZpLogOwner saying(owner);
        const std::string url = record.request ? record.request->getURL().str() : std::string();
        ZpLog::postWarn(0x80000070u, "Download of '%s' failed: %s (0x%08x)", url.c_str(), why.c_str(),
                        unsigned(result));
        record.failure = why;
    }
    // A cut-off download is a failed one, data or not.
    if (!dataSeen || FAILED(result)) scene->endStream(&record, kFailed);
    scene->closeStream(&record, kFailed, record.request);
    if (kind == ZxFetchKind::World) mParts.noWorldExpected();
}

bool ZxDownloads::writeBlocks(ZpHostStreamRecord& record, uint64_t offset, const char* bytes, size_t length,
                              ZxFetchKind kind) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return false;
    int32_t chunk = scene->getChunkSize(&record);
    if (chunk <= 0) return false;
    size_t done = 0;
    while (done < length) {
        size_t n = std::min(length - done, size_t(chunk));
        if (scene->writeStream(&record, int32_t(uint32_t(offset + done)), int32_t(n), bytes + done) < 0) return false;
        done += n;
    }
    if (kind == ZxFetchKind::Link) mLinks->keep(record, bytes, length);
    return true;
}
