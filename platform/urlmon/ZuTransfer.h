#pragma once
// One download as the worker thread and the binding's thread share it: the bytes received
// and not yet read, how it ended, and whether the binding's thread has a delivery coming.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ZuUrlmon.h"

class ZuBinding;

class ZuTransfer : public std::enable_shared_from_this<ZuTransfer> {
public:
    // Unread bytes at which the transfer pauses until the reader catches up.
    static constexpr size_t kMostUnread = size_t(1) << 20;

    enum class Kind { Http, File };

    // quiet: a failure is not logged here; its reason goes only with the stop notice.
    ZuTransfer(Kind kind, std::string url, std::string path, DWORD thread, bool quiet = false);

    Kind kind() const { return mKind; }
    const std::string& url() const { return mUrl; }
    // The local path of a file: download.
    const std::string& path() const { return mPath; }
    uint64_t limit() const { return mLimit; }
    long timeoutSeconds() const { return mTimeoutSeconds; }
    bool isQuiet() const { return mQuiet; }
    // HALVORN_CA_FILE as it was when the download was asked for ("" when unset).
    const std::string& extraAuthorityFile() const { return mCaFile; }

    // Worker thread. False when the unread bytes have reached kMostUnread: nothing was
    // taken, and the transfer is marked paused until a read resumes it.
    bool append(const char* data, size_t length);
    void setMimeType(const std::string& mime);
    // The download ended: S_OK, or why not. The first end stands.
    void finish(HRESULT result, const std::string& text);
    bool isAborted() const;
    bool isPaused() const;

    // Binding's thread. Bytes copied (0 when none are waiting); resume is set when the
    // worker must be asked to go on.
    size_t read(char* out, size_t length, bool& resume);
    void abort();
    void attach(ZuBinding* binding);
    void detach();

    struct Snapshot {
        uint64_t received = 0;
        bool ended = false;
        HRESULT result = S_OK;
        std::string errorText;
        std::string mimeType;
        bool aborted = false;
    };
    Snapshot snapshot() const;
    bool unreadEmpty() const;

private:
    // Asks the binding's thread for a delivery unless one is already coming. Under mMutex.
    void requestDelivery();
    static void deliver(void* context);

    const Kind mKind;
    const std::string mUrl;
    const std::string mPath;
    const DWORD mThread;
    const uint64_t mLimit;
    const long mTimeoutSeconds;
    const std::string mCaFile;
    const bool mQuiet;

    mutable std::mutex mMutex;
    std::string mBuffer;
    size_t mReadPos = 0;
    uint64_t mReceived = 0;
    bool mEnded = false;
    HRESULT mResult = S_OK;
    std::string mErrorText;
    std::string mMimeType;
    bool mPaused = false;
    bool mDeliveryPosted = false;
    bool mAborted = false;
    // Binding's thread only.
    ZuBinding* mBinding = nullptr;
};
