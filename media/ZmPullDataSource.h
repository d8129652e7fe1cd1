#pragma once
// A data source the players pull from: they connect and start it, wait until
// dataAvailable answers non-zero (told when it does, and looking again after a pause),
// then open the file that getLocalFileName names.
#include <functional>
#include <mutex>

#include "ZmDataSource.h"

class ZmPullDataSource : public ZmDataSource {
public:
    ZmPullDataSource() { sourceType_ = kPull; }
    // Keeps the manager only; a pull source answers getURL itself.
    ZmPullDataSource(ZmManager* manager, const char* /*url*/) {
        manager_ = manager;
        sourceType_ = kPull;
    }
    ~ZmPullDataSource() override;

    // Non-zero once the data can be opened.
    virtual char dataAvailable() = 0;
    virtual long getPosition() = 0;
    virtual ZmResult setPosition(long position) = 0;
    // count: in, the room in buffer; out, the bytes read.
    virtual ZmResult read(char* buffer, long* count) = 0;
    // The path the players open.
    virtual const char* getLocalFileName() = 0;

    // listener is called (on the thread that made the data available) once dataAvailable
    // turns non-zero; one listener, owned by owner, at a time.
    void setAvailableListener(const void* owner, std::function<void()> listener);
    // Once this returns, owner's listener is not being called and will not be again.
    void clearAvailableListener(const void* owner);

protected:
    // Subclasses call it when their data has become available.
    void tellAvailable();

private:
    std::mutex listenerMutex_;
    const void* listenerOwner_ = nullptr;
    std::function<void()> listener_;
};
