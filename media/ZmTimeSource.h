#pragma once
// Where a time base reads the time of day: seconds since 1970-01-01 UTC. The system source
// follows the machine's clock; a manual source lets tests set the time. Sources that jump
// tell their observers.
#include <mutex>
#include <vector>

class ZmTimeSourceObserver;

class ZmTimeSource {
public:
    ZmTimeSource() = default;
    ZmTimeSource(const ZmTimeSource&) = delete;
    ZmTimeSource& operator=(const ZmTimeSource&) = delete;
    virtual ~ZmTimeSource();

    virtual double now() const = 0;
    // False for a source that moves only when told (and then tells its observers).
    virtual bool followsRealTime() const { return true; }

    void addObserver(ZmTimeSourceObserver* observer);
    // Once this returns, the observer is not being called and will not be called again.
    void removeObserver(ZmTimeSourceObserver* observer);

protected:
    // Calls every observer. Callers hold no lock of their own, since observers take theirs.
    void notifyObservers();
    // Tells every observer that the time is about to move forward to seconds.
    void notifyObserversMoving(double seconds);

private:
    std::mutex observersMutex_;
    std::vector<ZmTimeSourceObserver*> observers_;
};
