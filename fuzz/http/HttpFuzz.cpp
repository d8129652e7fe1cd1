// Downloads from a web server that answers every request with the input: status line,
// headers and body as they stand (chunked or not, a redirect back to itself, a reply cut
// short). The download runs as the control's do: a URL moniker bound to storage, its
// notifications heard by a bind-status callback on this thread, every byte announced read
// through the stream. Each download must end with one stop notification after a start,
// give every byte it announced (a whole one announcing all it gave), and leave no transfer
// running.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "ZcText.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZuTransferWorker.h"
#include "ZuUrlmon.h"

namespace {

[[noreturn]] void failed(const char* what) {
    std::fprintf(stderr, "http_fuzz: %s\n", what);
    std::abort();
}

// One thread on 127.0.0.1 that reads each request's head and answers with the reply set
// for the input, then closes.
class Server {
public:
    Server() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            failed("the server cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return port_; }
    void setReply(std::string reply) {
        std::lock_guard<std::mutex> lock(mutex_);
        reply_ = std::move(reply);
    }

private:
    void serve() {
        for (;;) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            // The request's head, so that closing does not reset what it sent.
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<size_t>(got));
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                reply = reply_;
            }
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t wrote = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (wrote <= 0) break;
                sent += static_cast<size_t>(wrote);
            }
            shutdown(connection, SHUT_WR);
            while (recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

// What the control's callback does with a download: reads every byte it is told of.
class Callback final : public IBindStatusCallback {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    HRESULT OnStartBinding(DWORD, IBinding*) override {
        if (started || stopped) failed("a start notification after the first");
        started = true;
        return S_OK;
    }
    HRESULT GetPriority(LONG* priority) override {
        *priority = 0;
        return S_OK;
    }
    HRESULT OnLowResource(DWORD) override { return S_OK; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
        if (!started) failed("a stop notification before the start");
        if (stopped) failed("a second stop notification");
        stopped = true;
        result = hr;
        return S_OK;
    }
    HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) override {
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION;
        info->dwBindVerb = BINDVERB_GET;
        return S_OK;
    }
    HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC*, STGMEDIUM* medium) override {
        if (!started || stopped) failed("data notified outside the binding");
        if (lastSeen) failed("data notified after the last");
        lastSeen = (flags & BSCF_LASTDATANOTIFICATION) != 0;
        if (size < announced) failed("the size announced went down");
        announced = size;
        if (medium && medium->tymed == TYMED_ISTREAM && medium->pstm) {
            char buffer[65536];
            for (;;) {
                ULONG got = 0;
                HRESULT hr = medium->pstm->Read(buffer, sizeof buffer, &got);
                read += got;
                if (hr != S_OK || got == 0) break;
            }
        }
        // The stream may already hold bytes received after the notification was sent: a
        // read may go beyond what it announced, never fall short of it.
        if (read < announced) failed("fewer bytes read than announced");
        return S_OK;
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    ULONG refs = 1;
    bool started = false;
    bool stopped = false;
    bool lastSeen = false;
    HRESULT result = E_FAIL;
    uint64_t announced = 0;
    uint64_t read = 0;
};

using Clock = std::chrono::steady_clock;

// Runs this thread's messages until done, or fails after the bound (a hang).
void runUntil(bool (*done)(const Callback&), const Callback& callback, const char* what) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        ZsTestDriver::pumpUntilIdle();
        if (done(callback)) return;
        if (Clock::now() >= deadline) failed(what);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

Server& server() {
    static Server* const made = new Server;
    return *made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A stalled reply is the server's close, never the transfer's timeout; no proxy between.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    setenv("HALVORN_DOWNLOAD_LIMIT", "1M", 0);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    server().setReply(std::string(reinterpret_cast<const char*>(data), size));
    std::string url = "http://127.0.0.1:" + std::to_string(server().port()) + "/world.wrl";
    std::u16string wide = ZcText::widen(url.c_str());
    Callback callback;
    IMoniker* moniker = nullptr;
    if (FAILED(CreateURLMoniker(nullptr, wide.c_str(), &moniker))) failed("no moniker");
    IBindCtx* context = nullptr;
    CreateBindCtx(0, &context);
    RegisterBindStatusCallback(context, &callback, nullptr, 0);
    IStream* stream = nullptr;
    HRESULT started = moniker->BindToStorage(context, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
    context->Release();
    moniker->Release();
    if (stream) stream->Release();
    if (started != MK_S_ASYNCHRONOUS) failed("the download did not start");
    runUntil([](const Callback& c) { return c.stopped; }, callback, "no stop notification within 20 s");
    // A whole download ends on its last-data notification, which announces every byte.
    if (callback.result == S_OK && (!callback.lastSeen || callback.read != callback.announced))
        failed("a download ended without announcing every byte it gave");
    runUntil([](const Callback&) { return ZuTransferWorker::instance().runningCount() == 0; }, callback,
             "a transfer was left running");
    if (callback.refs != 1) failed("the binding kept the callback");
    return 0;
}
