#pragma once
// Told when a time source's time jumps (a manual clock was set or advanced), so that a
// thread sleeping until a computed moment can recompute it.
class ZmTimeSourceObserver {
public:
    virtual void timeSourceChanged() = 0;

protected:
    ~ZmTimeSourceObserver() = default;
};
