/*
 * Runs downloads on one background thread that callers reach through a locked queue of commands.
 * Each pass of run() takes the queued commands, lets file transfers read a block, lets libcurl
 * move its sockets, settles the transfers that ended and then sleeps until there is more to do. A
 * Running record owns the libcurl handle or the open file of one live transfer. Bytes go out
 * through ZuTransfer::append, and a refused append holds the source back until a Resume command. A
 * transfer that ends is told its result before it is dropped, because drop frees the handle that
 * finishHttp reads.
 */
#include "ZuTransferWorker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ZpEnvSetting.h"
#include "ZpLog.h"
#include "ZuCurlLibrary.h"
#include "ZuTransfer.h"

namespace {

constexpr size_t kFileBlock = 256000;
constexpr uint32_t kErrorCode = 0xc0000070u;
// A download that fails is the caller's to judge (a world may do without a texture): the
// reason is a warning here, and goes with the binding's stop notice.
constexpr uint32_t kFailedCode = 0x80000070u;

// ok tells only whether the file opened: an empty file gives true and an empty string, so a caller
// that needs content tests both.
std::string readWhole(const char* path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    if (!ok) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system's certificate authorities and the one HALVORN_CA_FILE names, for a transfer
// that must trust both; empty when the variable is unset or its file unreadable.
std::string extraAuthorities(const ZuCurlLibrary& curl, const std::string& file) {
    if (file.empty()) return {};
    const char* extra = file.c_str();
    bool ok = false;
    std::string added = readWhole(extra, ok);
    if (!ok || added.empty()) {
        ZpEnvSetting::warnBad("HALVORN_CA_FILE", extra, "cannot be read", "the system's certificate authorities alone");
        return {};
    }
    const curl_version_info_data* info = curl.versionInfo(CURLVERSION_NOW);
    // A libcurl that names no CA file of its own gets this usual Linux path.
    const char* system = info && info->cainfo ? info->cainfo : "/etc/ssl/certs/ca-certificates.crt";
    std::string bundle = readWhole(system, ok);
    // The blob replaces libcurl's default CA file, so the system's authorities have to be in it
    // too. The newline between them keeps the last line of one file from running into the first
    // line of the other.
    return bundle + "\n" + added + "\n";
}

// Cuts the parameters off and lowers the case: "Text/HTML ; charset=utf-8" becomes "text/html". A
// missing header gives "".
std::string mimeOnly(const char* contentType) {
    if (!contentType) return {};
    std::string mime(contentType);
    size_t end = mime.find(';');
    if (end != std::string::npos) mime.resize(end);
    while (!mime.empty() && (mime.back() == ' ' || mime.back() == '\t')) mime.pop_back();
    for (char& c : mime) c = char(std::tolower(static_cast<unsigned char>(c)));
    return mime;
}

}  // namespace

// The worker's side of one live transfer; easy is set for http, file for file: URLs. libcurl keeps
// the addresses of this object, its error buffer and its authorities, so the object must not move
// while easy lives. That is why mRunning holds it by pointer and not by value.
struct ZuTransferWorker::Running {
    const ZuCurlLibrary* curl = nullptr;
    std::shared_ptr<ZuTransfer> transfer;
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    bool overLimit = false;
    bool mimeSet = false;
    std::string authorities;
    // Bytes the transfer has accepted; a block it refused is not counted until it is taken.
    uint64_t taken = 0;
    FILE* file = nullptr;
    // When bytes last moved (or the reader last held the transfer back).
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    // No real count is -1, so the first look in checkSilence counts as activity.
    curl_off_t lastSeen = -1;
    // A file block waiting for the reader to catch up.
    std::string pending;
    // Used for files only; for http, libcurl itself remembers the pause.
    bool paused = false;

    // libcurl's body callback, run on the worker thread. Returning length accepts the block,
    // returning 0 makes libcurl end the transfer with CURLE_WRITE_ERROR, and CURL_WRITEFUNC_PAUSE
    // makes it keep the block and offer it again once resumed.
    static size_t write(char* data, size_t size, size_t count, void* context) {
        auto* self = static_cast<Running*>(context);
        size_t length = size * count;
        if (self->transfer->isAborted()) return 0;
        // The type is handed over before the first append, so a reader that finds bytes can
        // already find their type.
        if (!self->mimeSet) {
            char* type = nullptr;
            self->curl->easyGetinfo(self->easy, CURLINFO_CONTENT_TYPE, &type);
            self->transfer->setMimeType(mimeOnly(type));
            self->mimeSet = true;
        }
        // The total may equal the limit: with a limit of 1000 and 900 taken, a block of 100 passes
        // and one of 101 is refused. overLimit lets finishHttp tell this write error from others.
        if (self->taken + length > self->transfer->limit()) {
            self->overLimit = true;
            return 0;
        }
        // Returns before taken is raised, as the same block comes again after the pause and would
        // be counted twice.
        if (!self->transfer->append(data, length)) return CURL_WRITEFUNC_PAUSE;
        self->taken += length;
        return length;
    }
};

ZuTransferWorker& ZuTransferWorker::instance() {
    static ZuTransferWorker worker;
    return worker;
}

// mMulti is settled before the thread starts, because run() and wake() read it without the lock.
// It is null both without libcurl and when multiInit fails, and the two cases are treated alike
// from then on.
ZuTransferWorker::ZuTransferWorker() : mCurl(ZuCurlLibrary::get()) {
    if (mCurl) mMulti = mCurl->multiInit();
    mThread = std::thread([this] { run(); });
}

// mRunning belongs to the worker thread, so it may be touched here only after the join. The easy
// handles have to leave the multi handle before that is cleaned up. Transfers dropped here are not
// told of an end.
ZuTransferWorker::~ZuTransferWorker() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    wake();
    mThread.join();
    while (!mRunning.empty()) drop(mRunning.back().get());
    if (mMulti) mCurl->multiCleanup(static_cast<CURLM*>(mMulti));
}

// libcurl remembers a wake-up that comes before the poll; mWoken does the same for the condition
// variable, so a command queued just before the worker sleeps is not missed.
void ZuTransferWorker::wake() {
    if (mMulti) {
        mCurl->multiWakeup(static_cast<CURLM*>(mMulti));
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mWoken = true;
    mWake.notify_one();
}

void ZuTransferWorker::wait(int milliseconds) {
    if (mMulti) {
        mCurl->multiPoll(static_cast<CURLM*>(mMulti), nullptr, 0, milliseconds, nullptr);
        return;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    // The predicate returns at once when mWoken is already set and ignores spurious wake-ups.
    mWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mWoken; });
    mWoken = false;
}

void ZuTransferWorker::start(std::shared_ptr<ZuTransfer> transfer) { push(Command::Start, std::move(transfer)); }
void ZuTransferWorker::cancel(std::shared_ptr<ZuTransfer> transfer) { push(Command::Cancel, std::move(transfer)); }
void ZuTransferWorker::resume(std::shared_ptr<ZuTransfer> transfer) { push(Command::Resume, std::move(transfer)); }

// Starts still in the queue count too, so a transfer shows up as soon as start() returns.
size_t ZuTransferWorker::runningCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunningCount + std::count_if(mCommands.begin(), mCommands.end(),
                                         [](const auto& c) { return c.first == Command::Start; });
}

void ZuTransferWorker::push(Command command, std::shared_ptr<ZuTransfer> transfer) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCommands.emplace_back(command, std::move(transfer));
    }
    // Called after the lock is released: without a multi handle, wake() takes mMutex itself and
    // would deadlock.
    wake();
}

void ZuTransferWorker::run() {
    CURLM* multi = static_cast<CURLM*>(mMulti);
    for (;;) {
        std::deque<std::pair<Command, std::shared_ptr<ZuTransfer>>> commands;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mQuit) return;
            // Swapping the queue out lets the commands run without the lock, which begin and drop
            // take again themselves.
            commands.swap(mCommands);
        }
        for (auto& [command, transfer] : commands) {
            Running* running = find(transfer);
            switch (command) {
            case Command::Start:
                // A second Start for a transfer that is already running is ignored.
                if (!running) begin(transfer);
                break;
            case Command::Cancel:
                if (running) drop(running);
                break;
            case Command::Resume:
                // libcurl may hand over the block it held back from within this call, so write can
                // run here.
                if (running && running->easy) mCurl->easyPause(running->easy, CURLPAUSE_CONT);
                // Only clears the flag; stepFiles below offers the pending block again in this
                // same pass.
                if (running && running->file) running->paused = false;
                break;
            }
        }
        bool filesBusy = stepFiles();
        int active = 0;
        if (multi) mCurl->multiPerform(multi, &active);
        int left = 0;
        while (CURLMsg* message = multi ? mCurl->multiInfoRead(multi, &left) : nullptr) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(mRunning.begin(), mRunning.end(),
                                   [&](const auto& r) { return r->easy == message->easy_handle; });
            if (it == mRunning.end()) continue;
            // The result is copied out first, since the message is no longer valid once drop
            // removes the handle.
            CURLcode code = message->data.result;
            Running* running = it->get();
            finishHttp(*running, int(code));
            drop(running);
        }
        bool httpRunning = checkSilence();
        // No sleep while a file moved a block, since more can be read at once; 200 ms with http
        // running, so that checkSilence is run often enough; 1000 ms otherwise. A wake-up cuts the
        // longer waits short.
        wait(filesBusy ? 0 : httpRunning ? 200 : 1000);
    }
}

ZuTransferWorker::Running* ZuTransferWorker::find(const std::shared_ptr<ZuTransfer>& transfer) {
    for (auto& running : mRunning)
        if (running->transfer == transfer) return running.get();
    return nullptr;
}

void ZuTransferWorker::begin(const std::shared_ptr<ZuTransfer>& transfer) {
    // An abort can overtake the queued Start; nothing is opened then, and the later Cancel finds
    // nothing to drop.
    if (transfer->isAborted()) return;
    auto running = std::make_unique<Running>();
    running->transfer = transfer;
    Running& r = *running;
    // Listed before it is begun, because the failure paths of beginHttp and beginFile call drop,
    // which frees the record. r must not be used after either returns.
    mRunning.push_back(std::move(running));
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunningCount = mRunning.size();
    }
    if (transfer->kind() == ZuTransfer::Kind::File)
        beginFile(r);
    else
        beginHttp(r);
}

// Sets up an easy handle and gives it to the multi handle; the first bytes move in the
// multiPerform of the same pass. Each early return finishes the transfer before dropping it, so
// its reader learns of the failure.
void ZuTransferWorker::beginHttp(Running& r) {
    if (!mMulti) {
        ZpLog::postError(kErrorCode, "Download of '%s' failed: http and https need libcurl, which could not be loaded",
                         r.transfer->url().c_str());
        r.transfer->finish(INET_E_DOWNLOAD_FAILURE, "libcurl could not be loaded");
        drop(&r);
        return;
    }
    r.curl = mCurl;
    CURL* easy = mCurl->easyInit();
    const ZuTransfer& t = *r.transfer;
    if (!easy) {
        r.transfer->finish(INET_E_DOWNLOAD_FAILURE, "no transfer could be made");
        drop(&r);
        return;
    }
    r.easy = easy;
    mCurl->easySetopt(easy, CURLOPT_URL, t.url().c_str());
    mCurl->easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    mCurl->easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    mCurl->easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    mCurl->easySetopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Turns a status of 400 or more into CURLE_HTTP_RETURNED_ERROR, so an error page is not
    // delivered as content.
    mCurl->easySetopt(easy, CURLOPT_FAILONERROR, 1L);
    mCurl->easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Once connected, only a silence as long as the timeout ends the transfer (checkSilence):
    // libcurl's own low-speed limit would end a slow one whose bytes still arrive.
    mCurl->easySetopt(easy, CURLOPT_CONNECTTIMEOUT, t.timeoutSeconds());
    // curl_off_t is signed, so a limit above INT64_MAX would turn negative without the min. This
    // stops a download whose announced size is too large; write counts the bytes that really
    // arrive.
    mCurl->easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(std::min<uint64_t>(t.limit(), INT64_MAX)));
    mCurl->easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    mCurl->easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    mCurl->easySetopt(easy, CURLOPT_ERRORBUFFER, r.error);
    // Large blocks: each costs the transfer's lock and maybe a delivery to the reader.
    mCurl->easySetopt(easy, CURLOPT_BUFFERSIZE, 262144L);
    mCurl->easySetopt(easy, CURLOPT_WRITEFUNCTION, &Running::write);
    mCurl->easySetopt(easy, CURLOPT_WRITEDATA, &r);
    mCurl->easySetopt(easy, CURLOPT_USERAGENT, "halvorn");
    r.authorities = extraAuthorities(*mCurl, t.extraAuthorityFile());
    if (!r.authorities.empty()) {
        // NOCOPY leaves libcurl reading r.authorities itself, which therefore has to stay
        // unchanged until the easy handle is cleaned up.
        curl_blob blob{r.authorities.data(), r.authorities.size(), CURL_BLOB_NOCOPY};
        mCurl->easySetopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    mCurl->multiAddHandle(static_cast<CURLM*>(mMulti), easy);
}

void ZuTransferWorker::beginFile(Running& r) {
    const std::string& path = r.transfer->path();
    struct stat info {};
    FILE* file = nullptr;
    // fopen alone would accept a directory and could block on a pipe, which would hold up the
    // other downloads on this thread.
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::string why = errno ? std::strerror(errno) : "not a file";
        // A stat that succeeds on a directory leaves errno as it was, so the reason is set by the
        // file type instead.
        if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) why = "not a file";
        if (!r.transfer->isQuiet())
            ZpLog::postWarn(kFailedCode, "Download of '%s' failed: local file '%s' cannot be read (%s)",
                            r.transfer->url().c_str(), path.c_str(), why.c_str());
        r.transfer->finish(INET_E_OBJECT_NOT_FOUND, "local file cannot be read: " + why);
        drop(&r);
        return;
    }
    r.file = file;
}

// Gives each file one block per pass, so a large file does not starve the others or the http
// transfers. A 600000-byte file moves as 256000, 256000 and 88000 bytes, and a fourth read that
// returns nothing ends it.
bool ZuTransferWorker::stepFiles() {
    bool busy = false;
    std::vector<Running*> done;
    std::string block;
    for (auto& holder : mRunning) {
        Running& r = *holder;
        if (!r.file || r.paused) continue;
        // A block that was refused earlier is offered again before more is read, so no bytes are
        // lost or reordered.
        if (r.pending.empty()) {
            block.resize(kFileBlock);
            size_t n = std::fread(block.data(), 1, kFileBlock, r.file);
            // fread returns 0 both at the end and on an error; ferror tells them apart.
            if (n == 0) {
                if (std::ferror(r.file)) {
                    if (!r.transfer->isQuiet())
                        ZpLog::postWarn(kFailedCode, "Download of '%s' failed: reading '%s' failed",
                                        r.transfer->url().c_str(), r.transfer->path().c_str());
                    r.transfer->finish(INET_E_DOWNLOAD_FAILURE, "local file read failed");
                } else {
                    r.transfer->finish(S_OK, "");
                }
                done.push_back(&r);
                continue;
            }
            block.resize(n);
            if (r.taken + n > r.transfer->limit()) {
                if (!r.transfer->isQuiet())
                    ZpLog::postWarn(kFailedCode,
                                    "Download of '%s' stopped: it is larger than %llu bytes, the most one download may "
                                    "hold (HALVORN_DOWNLOAD_LIMIT)",
                                    r.transfer->url().c_str(), static_cast<unsigned long long>(r.transfer->limit()));
                r.transfer->finish(INET_E_DOWNLOAD_FAILURE, "larger than HALVORN_DOWNLOAD_LIMIT");
                done.push_back(&r);
                continue;
            }
            r.pending.swap(block);
        }
        if (r.transfer->append(r.pending.data(), r.pending.size())) {
            r.taken += r.pending.size();
            r.pending.clear();
            busy = true;
        } else {
            // A Resume posted meanwhile cannot be lost: it waits in the queue and is handled on
            // this thread after the flag is set.
            r.paused = true;
        }
    }
    // Dropped after the loop, since drop erases from mRunning and would upset the iteration.
    for (Running* r : done) drop(r);
    return busy;
}

// Compares the bytes seen now with those of the last pass and restarts the clock on a change. With
// a timeout of 30 seconds, a transfer that gets one byte every 29 seconds goes on.
bool ZuTransferWorker::checkSilence() {
    auto now = std::chrono::steady_clock::now();
    std::vector<Running*> silent;
    bool any = false;
    for (auto& holder : mRunning) {
        Running& r = *holder;
        if (!r.easy) continue;
        any = true;
        curl_off_t body = 0, connected = 0;
        long headers = 0;
        mCurl->easyGetinfo(r.easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
        mCurl->easyGetinfo(r.easy, CURLINFO_HEADER_SIZE, &headers);
        mCurl->easyGetinfo(r.easy, CURLINFO_PRETRANSFER_TIME_T, &connected);
        // Headers count as well, so a server that has sent only headers so far is not taken for
        // silent.
        curl_off_t seen = body + headers;
        // Connecting has its own bound; a paused transfer waits for its reader, not the server.
        if (seen != r.lastSeen || connected == 0 || r.transfer->isPaused()) {
            r.lastSeen = seen;
            r.lastActivity = now;
            continue;
        }
        if (now - r.lastActivity >= std::chrono::seconds(r.transfer->timeoutSeconds())) silent.push_back(&r);
    }
    for (Running* r : silent) {
        finishHttp(*r, int(CURLE_OPERATION_TIMEDOUT), true);
        drop(r);
    }
    return any;
}

// Turns libcurl's result into the HRESULT and the text that the reader gets. It must run before
// drop, as it reads the status from the easy handle and the message from r.error.
void ZuTransferWorker::finishHttp(Running& r, int result, bool silent) {
    ZuTransfer& t = *r.transfer;
    CURLcode code = CURLcode(result);
    if (code == CURLE_OK) {
        t.finish(S_OK, "");
        return;
    }
    // A write callback that saw the abort ends up here as a write error; that is no failure to log
    // or report.
    if (t.isAborted()) return;
    const char* url = t.url().c_str();
    // libcurl fills the error buffer only for some failures; the general text for the code stands
    // in otherwise.
    std::string detail = r.error[0] ? r.error : mCurl->easyStrerror(code);
    HRESULT hr = INET_E_DOWNLOAD_FAILURE;
    std::string why;
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        mCurl->easyGetinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
        hr = status == 404 ? INET_E_OBJECT_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
        why = "the server answered HTTP status " + std::to_string(status);
    } else if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && r.overLimit)) {
        // Reached from two sides: libcurl's own size check, or write refusing a block that would
        // pass the limit.
        why = "it is larger than " + std::to_string(t.limit()) +
              " bytes, the most one download may hold (HALVORN_DOWNLOAD_LIMIT)";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) {
        // Only http and https URLs reach the transfer, so a refused scheme came by redirect.
        hr = INET_E_REDIRECT_FAILED;
        why = code == CURLE_TOO_MANY_REDIRECTS ? "more than 10 redirects"
                                               : "a redirect to a scheme other than http or https (" + detail + ")";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        hr = INET_E_CONNECTION_TIMEOUT;
        // Only a connection not made, or no byte at all for that long, ends a download.
        std::string const seconds = std::to_string(t.timeoutSeconds()) + " seconds (HALVORN_DOWNLOAD_TIMEOUT)";
        why = silent ? "no byte arrived for " + seconds : "no connection within " + seconds;
    } else if (code == CURLE_COULDNT_CONNECT) {
        hr = INET_E_CANNOT_CONNECT;
        why = "cannot connect (" + detail + ")";
    } else if (code == CURLE_COULDNT_RESOLVE_HOST) {
        hr = INET_E_RESOURCE_NOT_FOUND;
        why = "unknown host (" + detail + ")";
    } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
               code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM) {
        hr = INET_E_SECURITY_PROBLEM;
        why = "the server's certificate is not trusted (" + detail + "; HALVORN_CA_FILE adds an authority)";
    } else {
        why = detail;
    }
    if (!t.isQuiet()) ZpLog::postWarn(kFailedCode, "Download of '%s' failed: %s (0x%08x)", url, why.c_str(), unsigned(hr));
    t.finish(hr, why);
}

// Frees the record and what it owns, on any path and without reporting an end. The pointer is
// dangling afterwards, and the reference to the transfer is given up.
void ZuTransferWorker::drop(Running* running) {
    if (running->easy) {
        // The handle has to leave the multi handle before it is cleaned up.
        mCurl->multiRemoveHandle(static_cast<CURLM*>(mMulti), running->easy);
        mCurl->easyCleanup(running->easy);
    }
    if (running->file) std::fclose(running->file);
    auto it = std::find_if(mRunning.begin(), mRunning.end(), [&](const auto& r) { return r.get() == running; });
    if (it != mRunning.end()) mRunning.erase(it);
    std::lock_guard<std::mutex> lock(mMutex);
    mRunningCount = mRunning.size();
}
