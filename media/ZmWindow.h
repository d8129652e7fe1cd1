#pragma once
// The host window as the media manager sees it; the platform wrapper adds the handle.
class ZmWindow {
public:
    virtual ~ZmWindow();
};
