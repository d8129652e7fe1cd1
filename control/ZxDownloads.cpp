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
#include "ZpLog.h"
#include "ZpStreamReceiver.h"
#include "ZuUrl.h"
#include "ZuUrlmon.h"
#include "ZxBindStatusCallback.h"
#include "ZxControlParts.h"
#include "ZxFetchClient.h"
#include "ZxHeadContainer.h"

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

ZxDownloads::ZxDownloads(ZxControlParts& parts) : mParts(parts) {}

ZxDownloads::~ZxDownloads() { sceneGone(); }

void ZxDownloads::sceneArrived() { mScene.store(true); }

void ZxDownloads::sceneGone() {
    mScene.store(false);
    std::vector<ZxDownload*> active;
    active.swap(mActive);
    for (ZxDownload* download : active) download->abort();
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
    bool local = src.compare(0, 5, "file:") == 0 || (ZuUrl::scheme(src).empty() && exists(src));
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
        navigate(url, target->str());
        return 0x20000000u;
    }
    std::u16string wide = ZcText::widen(url.c_str());
    bool relative = IsValidURL(nullptr, wide.c_str(), 0) == S_FALSE;
    ZpHostStreamRecord record;
    record.url = VbString(url.c_str());
    record.request = request;
    // The world of SRC is the one download asked for without a request.
    bool world = request == nullptr;

    if (IUZPFetchServer* server = mParts.fetchServer()) {
        if (!ZxFetchClient::download(*this, server, url, record, world, relative)) endFailed(record, world);
        return 0x20000000u;
    }

    std::string scheme = ZuUrl::scheme(url);
    if (scheme == "mailto") {
        // Mail is not sent from here; a url list goes on to its next entry.
        ZpLog::postTrace("CUzp::fetchUrl: mail link '%s' not followed\n", url.c_str());
        endFailed(record, world);
        return 0x20000000u;
    }
    if (!scheme.empty() && scheme != "file" && !isNetworkUrl(url)) {
        ZpLog::postWarn(0x800006d1u, "Halvorn Player: cannot download '%s'", url.c_str());
        endFailed(record, world);
        return 0x20000000u;
    }
    std::string path;
    bool local = false;
    if (ZuUrl::scheme(url) == "file") {
        local = ZuUrl::filePath(url, path);
        if (!local) {
            if (url.size() > 5 && url[5] != '/')
                reportFailure(world, 0xc00006d3u,
                              "Halvorn Player: '%s' names no file by its whole path (file:///path); not read",
                              url.c_str());
            else
                reportFailure(world, 0xc00006d3u, "Halvorn Player: '%s' names another machine's file; not read",
                              url.c_str());
            endFailed(record, world);
            return 0x20000000u;
        }
    } else if (relative) {
        // Only a text without a scheme is looked up on disk.
        path = ZuUrl::unescape(withoutFragment(url));
        if (exists(path)) {
            local = true;
            if (path[0] != '/') {
                std::error_code error;
                std::filesystem::path full = std::filesystem::absolute(path, error);
                if (!error) {
                    path = full.lexically_normal().string();
                    record.url = VbString(path.c_str());
                }
            }
        }
    }
    if (local) {
        if (!mayReadLocally(url)) {
            endFailed(record, world);
            return 0x20000000u;
        }
        fetchLocalFile(path, record, world);
        return 0x20000000u;
    }
    download(url, record, world, relative);
    return 0x20000000u;
}

void ZxDownloads::download(const std::string& url, ZpHostStreamRecord& record, bool world, bool relative) {
    HRESULT hr = ZxBindStatusCallback::download(*this, url, record, world, mParts.clientSite(), relative);
    if (hr == MK_S_ASYNCHRONOUS || hr == S_OK) return;
    // Left pending, the request would stall its world: it ends here.
    reportFailure(world, 0xc00006d3u, "Halvorn Player: the download of '%s' could not start (0x%08x)", url.c_str(),
                  unsigned(hr));
    endFailed(record, world);
}

bool ZxDownloads::mayReadLocally(const std::string& url) {
    // The engine refuses what network content asks for by itself; this holds whatever else
    // reaches the control while its world came from the network.
    std::string src = mParts.sourceUrl();
    if (!isNetworkUrl(src)) return true;
    ZpLog::postWarn(0x800006d8u, "Halvorn Player: '%s' is not read: the world '%s' came from the network",
                    url.c_str(), src.c_str());
    return false;
}

void ZxDownloads::navigate(const std::string& rawUrl, const std::string& target) {
    IBindCtx* context = nullptr;
    if (FAILED(CreateBindCtx(0, &context)) || !context) return;
    std::string url = ZuUrl::unescape(rawUrl);
    IOleClientSite* site = mParts.clientSite();
    if (target == "target=newwindow" || target == "newwindow") {
        // The player's own pages: a feedback request is all in its query and its escapes.
        url = rawUrl;
        std::u16string wideUrl = ZcText::widen(url.c_str()), wideTarget = ZcText::widen(target.c_str());
        HRESULT hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(), site, context, nullptr,
                                                 HLNF_OPENINNEWWINDOW, 0);
        if (FAILED(hr)) ZpLog::postTrace("CUzp::fetchUrl: failed to link to newwindow");
    } else {
        std::u16string wideUrl = ZcText::widen(url.c_str()), wideTarget = ZcText::widen(target.c_str());
        HRESULT hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(),
                                                 mParts.controlUnknown(), context, nullptr, HLNF_INTERNALJUMP, 0);
        if (FAILED(hr))
            hr = HlinkSimpleNavigateToString(wideUrl.c_str(), nullptr, wideTarget.c_str(), site, context, nullptr,
                                             HLNF_OPENINNEWWINDOW, 0);
        // The world stays as it is.
        if (FAILED(hr))
            ZpLog::postWarn(0x800006d7u, "Halvorn Player: link to '%s' not followed: no container offers navigation",
                            url.c_str());
    }
    context->Release();
}

void ZxDownloads::fetchLocalFile(const std::string& path, ZpHostStreamRecord& record, bool world) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return;
    bool failed = false;
    FILE* file = nullptr;
    struct stat info {};
    // Opened without waiting, so that a FIFO or a device is refused at once instead of
    // holding the player until something writes to it; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Why the file cannot be read, in the words a user expects.
    if (fd < 0) {
        ZpLog::postWarn(0x800006d1u, "cannot open '%s': %s", path.c_str(), openFailure(errno));
    } else if (::fstat(fd, &info) != 0) {
        ZpLog::postWarn(0x800006d1u, "cannot open '%s': %s", path.c_str(), openFailure(errno));
    } else if (S_ISDIR(info.st_mode)) {
        ZpLog::postWarn(0x800006d1u, "'%s' is a folder", path.c_str());
    } else if (!S_ISREG(info.st_mode)) {
        ZpLog::postWarn(0x800006d1u, "'%s' is not a regular file", path.c_str());
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(file = ::fdopen(fd, "rb"))) {
        ZpLog::postWarn(0x800006d1u, "cannot open '%s': %s", path.c_str(), openFailure(errno));
    } else {
        fd = -1;  // the stream owns it
    }
    if (fd >= 0) ::close(fd);
    if (!file) failed = true;
    int32_t mode = 0;
    if (scene->openStream(VbString(""), &record, 0, &mode) != 0x20000000u) {
        scene->endStream(&record, kFailed);
        scene->closeStream(&record, kFailed, record.request);
        if (file) std::fclose(file);
        return;
    }
    if (file) {
        std::vector<char> buffer(kLocalBlock);
        uint64_t offset = 0;
        for (;;) {
            size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
            if (n == 0) {
                failed = std::ferror(file) != 0;
                break;
            }
            if (scene->writeStream(&record, int32_t(uint32_t(offset)), int32_t(n), buffer.data()) < 0) {
                failed = true;
                break;
            }
            offset += n;
        }
        std::fclose(file);
    }
    int32_t status = failed ? kFailed : kComplete;
    scene->endStream(&record, status);
    scene->closeStream(&record, status, record.request);
    if (failed && world) mParts.noWorldExpected();
}

void ZxDownloads::endFailed(ZpHostStreamRecord& record, bool world) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return;
    int32_t mode = 0;
    scene->openStream(VbString(""), &record, 0, &mode);
    scene->endStream(&record, kFailed);
    scene->closeStream(&record, kFailed, record.request);
    if (world) mParts.noWorldExpected();
}

void ZxDownloads::stopBinding(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, bool world) {
    ZpStreamReceiver* scene = mParts.sceneStreams();
    if (!scene) return;
    if (dataSeen && SUCCEEDED(result) && int32_t(scene->endStream(&record, kComplete)) >= 0) {
        scene->closeStream(&record, kComplete, record.request);
        return;
    }
    // A cut-off download is a failed one, data or not.
    if (!dataSeen || FAILED(result)) scene->endStream(&record, kFailed);
    scene->closeStream(&record, kFailed, record.request);
    if (world) mParts.noWorldExpected();
}

bool ZxDownloads::writeBlocks(ZpHostStreamRecord& record, uint64_t offset, const char* bytes, size_t length) {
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
    return true;
}
