/*
 * Server calls come in through OnDataAvailable and OnStopBinding, which copy what they get into a
 * Block and post it through the container; run then hands it to take on the window thread, where
 * the stream is opened, written and stopped. Each posted Block holds a reference to the client,
 * and the downloads' list holds another until finished gives it back. mAborted makes later data be
 * ignored, while the final Stop can still take the client off the list. finished clears mDownloads
 * under mDownloadsLock, so a server call on another thread finds either a usable pointer or null.
 */
#include "ZxFetchClient.h"

#include <cstring>
#include <vector>

#include "ZcText.h"
#include "ZpLog.h"
#include "ZpStreamReceiver.h"
#include "ZxAxUzpModule.h"
#include "ZxControlParts.h"
#include "ZxHeadContainer.h"

// Data uses offset, mimeType and bytes; Stop uses only result. client is a raw pointer, kept valid
// by the reference post takes.
struct ZxFetchClient::Block {
    enum class Kind { Data, Stop };
    ZxFetchClient* client;
    Kind kind;
    uint32_t offset = 0;
    std::string mimeType;
    std::vector<char> bytes;
    HRESULT result = S_OK;
};

ZxFetchClient::ZxFetchClient(ZxDownloads& downloads, const ZpHostStreamRecord& record, ZxFetchKind kind)
    : mLibraryLock(zxControlModule()), mDownloads(&downloads), mRecord(record), mKind(kind) {}

ZxFetchClient::~ZxFetchClient() = default;

bool ZxFetchClient::download(ZxDownloads& downloads, IUZPFetchServer* server, const std::string& url,
                             const ZpHostStreamRecord& record, ZxFetchKind kind, bool relative) {
    auto* client = new ZxFetchClient(downloads, record, kind);
    // This function's own reference keeps client valid up to the last Release, even if the server
    // and the list have let go by then.
    client->AddRef();
    // The list's own reference, let go when the download ends or is aborted.
    client->AddRef();
    // Listed before the server is called, so that a stop or an abort during Download finds the
    // entry to remove.
    downloads.add(client);
    client->mListed = true;
    BSTR text = ZcText::allocate(url.c_str());
    HRESULT hr = server->Download(client, text, nullptr, short(relative ? 1 : 0));
    SysFreeString(text);
    bool taken = SUCCEEDED(hr);
    if (!taken) {
        if (kind != ZxFetchKind::Link)
            ZxDownloads::reportFailure(kind == ZxFetchKind::World, 0xc00006d3u,
                                       "Halvorn Player: the fetch server did not take '%s' (0x%08x)", url.c_str(),
                                       unsigned(hr));
        // Blocks the server posted before refusing may still run; take then finds mDownloads null
        // and ignores them.
        client->mAborted.store(true);
        client->finished();
    }
    client->Release();
    return taken;
}

HRESULT ZxFetchClient::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IUZPFetchClient) {
        *out = static_cast<IUZPFetchClient*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG ZxFetchClient::AddRef() { return ++mRefs; }

ULONG ZxFetchClient::Release() {
    // The decremented value is used rather than mRefs read again: once the count has dropped,
    // another thread may delete the object.
    ULONG left = --mRefs;
    if (left == 0) delete this;
    return left;
}

HRESULT ZxFetchClient::OnStartBinding(HRESULT) {
    ZpLog::postTrace("CUZPFetchClient::OnStartBinding");
    return S_OK;
}

HRESULT ZxFetchClient::OnDataAvailable(ULONG size, ULONG totalRead, BSTR mimeType, unsigned char* bytes,
                                       IUnknown*) {
    ZpLog::postTrace("CUZPFetchClient::OnDataAvailable");
    std::lock_guard<std::mutex> hold(mDownloadsLock);
    if (!mDownloads || !mDownloads->hasScene()) return E_ABORT;
    if (mAborted.load()) return S_OK;
    // A block of size 0 with a null pointer passes: it is posted empty and can still open the
    // stream with its type.
    if (size && !bytes) return E_POINTER;
    auto* block = new Block{this, Block::Kind::Data, 0, {}, {}, S_OK};
    block->offset = totalRead;
    block->mimeType = mimeType ? ZcText::narrowBstr(mimeType) : "";
    block->bytes.assign(bytes, bytes + size);
    return post(block) ? S_OK : E_ABORT;
}

// mAborted is not tested here: the Stop must reach take even after a failure, because it is what
// calls finished.
HRESULT ZxFetchClient::OnStopBinding(HRESULT result) {
    ZpLog::postTrace("CUZPFetchClient::OnStopBinding");
    std::lock_guard<std::mutex> hold(mDownloadsLock);
    if (!mDownloads) return S_OK;
    auto* block = new Block{this, Block::Kind::Stop, 0, {}, {}, S_OK};
    block->result = result;
    post(block);
    return S_OK;
}

// Called with mDownloadsLock held, and owns block from here on. The caller must hold a reference
// of its own, so that the Release in drop cannot delete the client and its locked mutex.
bool ZxFetchClient::post(Block* block) {
    AddRef();
    ZxHeadContainer* container = mDownloads->container();
    if (!container || !container->postTask(&ZxFetchClient::run, &ZxFetchClient::drop, block)) {
        drop(block);
        return false;
    }
    return true;
}

void ZxFetchClient::run(void* context) {
    auto* block = static_cast<Block*>(context);
    ZxFetchClient* client = block->client;
    client->take(*block);
    delete block;
    client->Release();
}

// Gives back the block and the reference without touching the downloads, since it may run on the
// server's thread.
void ZxFetchClient::drop(void* context) {
    auto* block = static_cast<Block*>(context);
    ZxFetchClient* client = block->client;
    // Never delivered: the window went. The download cannot be completed any more.
    if (block->kind == Block::Kind::Data) client->mAborted.store(true);
    delete block;
    client->Release();
}

void ZxFetchClient::take(Block& block) {
    if (mStopped || !mDownloads) return;
    if (block.kind == Block::Kind::Stop) {
        mStopped = true;
        // After fail the stream has already been stopped and must not be stopped twice, but the
        // client still has to leave the list.
        if (!mAborted.load()) mDownloads->stopBinding(block.result, mRecord, mStreamOpened, mKind);
        finished();
        return;
    }
    if (mAborted.load()) return;
    ZpStreamReceiver* scene = mDownloads->parts().sceneStreams();
    if (!scene) {
        mAborted.store(true);
        return;
    }
    if (!mStreamOpened) {
        if (mDownloads->openStream(block.mimeType, mRecord, mKind) != ZxDownloads::Opened::Taken) {
            mAborted.store(true);
            return;
        }
        mStreamOpened = true;
    }
    // The server counts in 32 bits: past 4 GiB its count starts again from 0.
    if (block.offset != uint32_t(mDelivered)) {
        // With 3000 bytes delivered only offset 3000 continues the stream; with 4294967396
        // delivered, the matching offset is 100.
        ZxDownloads::reportFailure(mKind == ZxFetchKind::World, 0xc00006d9u,
                                   "Halvorn Player: the fetch server sent bytes from %u of '%s' after %u bytes; the "
                                   "download fails",
                                   unsigned(block.offset), mRecord.url.str().c_str(), unsigned(uint32_t(mDelivered)));
        fail("gap");
        return;
    }
    if (!mDownloads->writeBlocks(mRecord, mDelivered, block.bytes.data(), block.bytes.size(), mKind)) {
        fail("refused");
        return;
    }
    mDelivered += block.bytes.size();
}

// The client stays listed after this; the server's Stop or an abort calls finished later.
void ZxFetchClient::fail(const char*) {
    mAborted.store(true);
    mDownloads->stopBinding(E_ABORT, mRecord, mStreamOpened, mKind);
}

void ZxFetchClient::abort() {
    mAborted.store(true);
    finished();
}

void ZxFetchClient::finished() {
    if (!mListed) return;
    mListed = false;
    {
        std::lock_guard<std::mutex> hold(mDownloadsLock);
        mDownloads->remove(this);
        mDownloads = nullptr;
    }
    // Last, and outside the lock's scope: it may delete this object together with the mutex.
    Release();
}
