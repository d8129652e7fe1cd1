/*
 * Declares a bind context that owns a reference to each object it stores and lives until its own
 * count reaches zero.
 */
#pragma once
// The bind context CreateBindCtx makes.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZcStorage.h"

class ZcBindContext final : public IBindCtx {
public:
    ZcBindContext() = default;
    ZcBindContext(const ZcBindContext&) = delete;
    ZcBindContext& operator=(const ZcBindContext&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT RegisterObjectBound(IUnknown* object) override;
    HRESULT RevokeObjectBound(IUnknown* object) override;
    HRESULT ReleaseBoundObjects() override;
    HRESULT SetBindOptions(BIND_OPTS* options) override;
    HRESULT GetBindOptions(BIND_OPTS* options) override;
    HRESULT GetRunningObjectTable(IRunningObjectTable** table) override;
    HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) override;
    HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) override;
    HRESULT EnumObjectParam(IEnumString** keys) override;
    HRESULT RevokeObjectParam(LPOLESTR key) override;

private:
    // Private, so the context can't sit on the stack or be deleted directly; Release is the way to
    // end it.
    ~ZcBindContext();

    // Starts at one: the creator already owns a reference and must not add another.
    std::atomic<ULONG> mRefs{1};
    std::mutex mMutex;
    BIND_OPTS mOptions{sizeof(BIND_OPTS), 0, 0, 0};
    std::vector<IUnknown*> mBound;
    // A plain list searched in order; RegisterObjectParam keeps each key unique.
    std::vector<std::pair<std::u16string, IUnknown*>> mParams;
};
