/*
 * Fetches the world a link leads to while the current one stays, so that a failed url can give way
 * to the next in the list. follow chooses the route and stores a Link in mLinks under its request;
 * open, keep and stop find it again by that request as the download opens, brings bytes and ends.
 * The bytes also go to a temporary copy, which stop moves to mArrivedPath once the world has
 * arrived, and takeArrived passes it on so that SRC need not fetch again. Each copy has one holder
 * at a time, which must unlink it or hand it over.
 */
#include "ZxLinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "VbString.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpStreamReceiver.h"
#include "ZuUrl.h"
#include "ZxControlParts.h"

namespace {

constexpr int32_t kComplete = 0;
constexpr int32_t kFailed = 2;

std::string lowered(std::string text) {
    // The cast matters: tolower is undefined for the negative values a plain char can have.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const char* tail) {
    std::string const end(tail);
    // The sizes are compared first, as the subtraction would wrap around for a text shorter than
    // its tail.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

// Where the copy of a link's world waits for the next SRC.
int makeCopy(std::string& path) {
    char const* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/halvorn-link-XXXXXX";
    // mkostemp writes the real name over the X's in pattern, so path is set only afterwards; on
    // failure path stays as it was and -1 means no copy.
    int const fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) path = pattern;
    return fd;
}

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        // write may take only part of the bytes, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated.
        ssize_t const n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

ZxLinks::ZxLinks(ZxDownloads& downloads) : mDownloads(downloads) {}

ZxLinks::~ZxLinks() {
    for (auto& [request, link] : mLinks) dropCopy(link);
    forgetArrived();
}

bool ZxLinks::namesWorld(const std::string& url) {
    // Query and fragment are cut off before the ending is tested: "Room.WRZ?v=2#Door" is judged as
    // "room.wrz" and counts as a world.
    std::string const path = lowered(url.substr(0, url.find_first_of("?#")));
    return endsWith(path, ".wrl") || endsWith(path, ".wrz") || endsWith(path, ".gz");
}

bool ZxLinks::isWorldType(const std::string& mimeType) {
    // Parameters are cut at the semicolon, then trailing blanks: "Model/VRML ; charset=utf-8"
    // becomes "model/vrml".
    std::string type = lowered(mimeType.substr(0, mimeType.find(';')));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    return type == "model/vrml" || type == "x-world/x-vrml";
}

void ZxLinks::follow(const std::string& url, const std::string& target, ZpFetchRequest* request) {
    ZpHostStreamRecord record;
    record.url = VbString(url.c_str());
    record.request = request;
    Link link;
    link.url = url;
    link.target = target;
    link.named = namesWorld(url);
    std::string const scheme = ZuUrl::scheme(url);
    bool const network = scheme == "http" || scheme == "https";
    bool const local = scheme == "file" || scheme.empty();
    // An http or https url without a world's ending is still fetched, because only the type its
    // server gives can tell; open decides then.
    if (!link.named && !network) {
        // Nothing to fetch: the container opens it, or says why it does not.
        endAtOnce(record, link, {});
        return;
    }
    if (!network && !local && !mDownloads.parts().fetchServer()) {
        endAtOnce(record, link, "only http, https and file worlds are loaded");
        return;
    }
    // Overwriting an earlier link of the same request would lose its open descriptor and leave its
    // file behind.
    if (auto stale = mLinks.find(request); stale != mLinks.end()) dropCopy(stale->second);
    // Stored before any route starts, since the download may open or end before the call that
    // starts it returns.
    mLinks[request] = link;
    // With a fetch server even a file url goes to it, and the local path checks below do not
    // apply.
    if (network || mDownloads.parts().fetchServer()) {
        mDownloads.download(url, record, ZxFetchKind::Link);
        return;
    }
    std::string path, why;
    if (!ZxDownloads::localPath(url, path, &why)) {
        mDownloads.endFailed(record, ZxFetchKind::Link, why.empty() ? "no such file" : why);
        return;
    }
    if (!mDownloads.mayReadLocally(url, ZxFetchKind::Link, &why)) {
        mDownloads.endFailed(record, ZxFetchKind::Link, why);
        return;
    }
    mDownloads.fetchLocalFile(path, record, ZxFetchKind::Link);
}

// An empty why means success: the request is closed as complete and the container is asked to show
// the url. Otherwise it is closed as failed, with why as the reason, and nothing is shown.
void ZxLinks::endAtOnce(ZpHostStreamRecord& record, const Link& link, const std::string& why) {
    if (ZpStreamReceiver* scene = mDownloads.parts().sceneStreams()) {
        // Ended without data: followed, or failed and the world's next URL is tried.
        record.failure = why;
        scene->closeStream(&record, why.empty() ? kComplete : kFailed, record.request);
    }
    if (why.empty()) mDownloads.navigate(link.url, link.target, false);
}

ZxDownloads::Opened ZxLinks::open(const std::string& mimeType, ZpHostStreamRecord& record) {
    auto found = mLinks.find(record.request);
    ZpStreamReceiver* scene = mDownloads.parts().sceneStreams();
    // No entry means the link is no longer followed, for instance because sceneGone cleared the
    // map.
    if (found == mLinks.end() || !scene) return ZxDownloads::Opened::Refused;
    Link& link = found->second;
    if (!link.named && !isWorldType(mimeType)) {
        // A page, say: the user's web browser shows it, and the world's url list ends here.
        Link page = std::move(link);
        // link refers into the map, so its content was moved out before the entry is erased.
        mLinks.erase(found);
        endAtOnce(record, page, {});
        return ZxDownloads::Opened::Ended;
    }
    int32_t mode = 0;
    // A world is VRML whatever type the server gave: the engine judges it as such.
    if (scene->openStream(VbString("model/vrml"), &record, 0, &mode) != 0x20000000u) {
        // Its request ended already (given up for taking too long).
        Link gone = std::move(link);
        mLinks.erase(found);
        scene->closeStream(&record, kFailed, record.request);
        return ZxDownloads::Opened::Ended;
    }
    std::string const scheme = ZuUrl::scheme(link.url);
    // A file read locally needs no copy, as it can be read again. If makeCopy fails, the link goes
    // on without one.
    if (scheme == "http" || scheme == "https" || mDownloads.parts().fetchServer()) link.copy = makeCopy(link.copyPath);
    return ZxDownloads::Opened::Taken;
}

// Does nothing when there is no copy. A failed write removes the whole file, so a cut-off world is
// not handed on.
void ZxLinks::keep(const ZpHostStreamRecord& record, const char* bytes, size_t length) {
    auto found = mLinks.find(record.request);
    if (found == mLinks.end() || found->second.copy < 0) return;
    // Without the copy the world is only fetched again.
    if (!writeAll(found->second.copy, bytes, length)) dropCopy(found->second);
}

void ZxLinks::stop(HRESULT result, ZpHostStreamRecord& record, bool dataSeen, const std::string& why) {
    Link link;
    bool known = false;
    if (auto found = mLinks.find(record.request); found != mLinks.end()) {
        link = std::move(found->second);
        // Out of the map before the scene is called, so that nothing reached from those calls
        // finds the link again.
        mLinks.erase(found);
        known = true;
    }
    ZpStreamReceiver* scene = mDownloads.parts().sceneStreams();
    bool arrived = false;
    if (scene && dataSeen && SUCCEEDED(result) && int32_t(scene->endStream(&record, kComplete)) >= 0) {
        // Ending it judged the last bytes too (a short file that is no world fails only now).
        arrived = true;
        scene->closeStream(&record, kComplete, record.request);
    } else if (scene) {
        record.failure = why.empty() ? "its download failed" : why;
        // When data was seen and result was good, the condition above has already called
        // endStream, and it must not be called twice.
        if (!dataSeen || FAILED(result)) scene->endStream(&record, kFailed);
        scene->closeStream(&record, kFailed, record.request);
    }
    // The stream is closed even for an unknown link, but without its url and target there is
    // nothing to show.
    if (!known) return;
    if (!arrived) {
        dropCopy(link);
        return;
    }
    if (link.copy >= 0) {
        ::close(link.copy);
        link.copy = -1;
        // Only one arrived copy is held, so an earlier one that was not taken is unlinked first.
        forgetArrived();
        // As the container will give it back as SRC.
        mArrivedUrl = withoutFragment(ZuUrl::unescape(link.url));
        // The exchange empties copyPath, leaving mArrivedPath as the file's only holder.
        mArrivedPath = std::exchange(link.copyPath, {});
    }
    // If the container was not asked, no SRC will follow to take the copy.
    if (!mDownloads.navigate(link.url, link.target, true)) forgetArrived();
}

// Only links in flight are dropped; an arrived copy stays, since it is meant for the SRC that
// comes next.
void ZxLinks::sceneGone() {
    for (auto& [request, link] : mLinks) dropCopy(link);
    mLinks.clear();
}

bool ZxLinks::hasArrived(const std::string& url) const {
    // Fragments do not count: a request for "room.wrl#Door" matches a kept "room.wrl". An empty
    // path means that nothing is waiting.
    return !mArrivedPath.empty() && withoutFragment(url) == mArrivedUrl;
}

// The file passes to the caller with its path, so a second call for the same url returns false.
bool ZxLinks::takeArrived(const std::string& url, std::string& path) {
    if (!hasArrived(url)) return false;
    path = std::exchange(mArrivedPath, {});
    mArrivedUrl.clear();
    return true;
}

// Works in any state, with a descriptor, a path, both or neither, and may be repeated, because
// both are reset.
void ZxLinks::dropCopy(Link& link) {
    if (link.copy >= 0) ::close(link.copy);
    link.copy = -1;
    if (!link.copyPath.empty()) ::unlink(link.copyPath.c_str());
    link.copyPath.clear();
}

void ZxLinks::forgetArrived() {
    if (!mArrivedPath.empty()) ::unlink(mArrivedPath.c_str());
    mArrivedPath.clear();
    mArrivedUrl.clear();
}
