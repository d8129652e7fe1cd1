/*
 * Holds the state of one download, shared under a mutex by the side that receives it and the
 * thread its binding lives on. append, finish and abort change the state and request a delivery, a
 * call posted to the binding's thread, where the binding takes a snapshot. One call at most is
 * pending, so several changes may arrive as one. Unread data is bounded: append refuses a block
 * when too much is waiting, and read says when to go on.
 */
#include "ZuTransfer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ZpDownloadLimit.h"
#include "ZpEnvSetting.h"
#include "ZsWin32.h"
#include "ZuBinding.h"

namespace {

constexpr long kDefaultTimeoutSeconds = 60;

// HALVORN_DOWNLOAD_TIMEOUT: whole seconds, at least 1.
long timeoutFromEnvironment() {
    const char* value = std::getenv("HALVORN_DOWNLOAD_TIMEOUT");
    if (!value || !*value) return kDefaultTimeoutSeconds;
    char* end = nullptr;
    errno = 0;
    long seconds = std::strtol(value, &end, 10);
    // strtol stops at the first character it cannot use, so "60s" leaves end at the s and is
    // refused, as are 0 and 86401.
    if (errno != 0 || !end || *end != '\0' || seconds < 1 || seconds > 86400) {
        ZpEnvSetting::warnBad("HALVORN_DOWNLOAD_TIMEOUT", value, "is not a whole number of seconds from 1 to 86400",
                              "60 s");
        return kDefaultTimeoutSeconds;
    }
    return seconds;
}

}  // namespace

ZuTransfer::ZuTransfer(Kind kind, std::string url, std::string path, DWORD thread, bool quiet)
    : mKind(kind),
      mUrl(std::move(url)),
      mPath(std::move(path)),
      mThread(thread),
      mLimit(ZpDownloadLimit::fromEnvironment()),
      mTimeoutSeconds(timeoutFromEnvironment()),
      mCaFile(std::getenv("HALVORN_CA_FILE") ? std::getenv("HALVORN_CA_FILE") : ""),
      mQuiet(quiet) {}

bool ZuTransfer::append(const char* data, size_t length) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The limit is tested before adding, so one accepted block may carry the buffer past it.
    // Nothing of a refused block is stored.
    if (mBuffer.size() - mReadPos >= kMostUnread) {
        mPaused = true;
        return false;
    }
    // Read bytes are dropped only when they make up at least half the buffer, which saves moving
    // the rest after every small read: with 300 bytes held, 100 read ones stay and 150 go.
    if (mReadPos > 0 && mReadPos >= mBuffer.size() / 2) {
        mBuffer.erase(0, mReadPos);
        mReadPos = 0;
    }
    mBuffer.append(data, length);
    mReceived += length;
    requestDelivery();
    return true;
}

void ZuTransfer::setMimeType(const std::string& mime) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMimeType = mime;
}

void ZuTransfer::finish(HRESULT result, const std::string& text) {
    std::lock_guard<std::mutex> lock(mMutex);
    // The first end wins, so a result that arrives after an abort does not replace E_ABORT.
    if (mEnded) return;
    mEnded = true;
    mResult = result;
    mErrorText = text;
    requestDelivery();
}

bool ZuTransfer::isAborted() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mAborted;
}

bool ZuTransfer::isPaused() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPaused;
}

size_t ZuTransfer::read(char* out, size_t length, bool& resume) {
    std::lock_guard<std::mutex> lock(mMutex);
    size_t n = std::min(length, mBuffer.size() - mReadPos);
    if (n) std::memcpy(out, mBuffer.data() + mReadPos, n);
    mReadPos += n;
    // True just once per pause, as the flag is cleared with it; the caller must then resume the
    // worker.
    resume = mPaused && !mEnded && mBuffer.size() - mReadPos < kMostUnread;
    if (resume) mPaused = false;
    return n;
}

void ZuTransfer::abort() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mAborted) return;
    mAborted = true;
    // A transfer that had already ended keeps its result and text; the aborted flag in the
    // snapshot tells the binding to stop with E_ABORT regardless.
    if (!mEnded) {
        mEnded = true;
        mResult = E_ABORT;
        mErrorText = "aborted";
    }
    mBuffer.clear();
    mReadPos = 0;
    requestDelivery();
}

void ZuTransfer::attach(ZuBinding* binding) {
    std::lock_guard<std::mutex> lock(mMutex);
    mBinding = binding;
    requestDelivery();
}

void ZuTransfer::detach() {
    std::lock_guard<std::mutex> lock(mMutex);
    mBinding = nullptr;
}

ZuTransfer::Snapshot ZuTransfer::snapshot() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return Snapshot{mReceived, mEnded, mResult, mErrorText, mMimeType, mAborted};
}

bool ZuTransfer::unreadEmpty() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBuffer.size() == mReadPos;
}

// Called with the mutex held, which guards the pending flag. The heap-held shared_ptr keeps the
// transfer alive while the call is queued, and deliver frees it.
void ZuTransfer::requestDelivery() {
    if (mDeliveryPosted) return;
    auto* holder = new std::shared_ptr<ZuTransfer>(shared_from_this());
    if (ZsPostThreadCall(mThread, &ZuTransfer::deliver, holder)) {
        mDeliveryPosted = true;
    } else {
        // The binding's thread has gone: nobody is left to tell.
        delete holder;
    }
}

void ZuTransfer::deliver(void* context) {
    std::shared_ptr<ZuTransfer> self = std::move(*static_cast<std::shared_ptr<ZuTransfer>*>(context));
    delete static_cast<std::shared_ptr<ZuTransfer>*>(context);
    ZuBinding* binding;
    {
        std::lock_guard<std::mutex> lock(self->mMutex);
        // Cleared before the binding looks at the state, so a change made from here on posts a new
        // call instead of being missed.
        self->mDeliveryPosted = false;
        binding = self->mBinding;
    }
    // The binding lives and dies on this thread, so it cannot go while this runs.
    if (binding) binding->deliver();
}
