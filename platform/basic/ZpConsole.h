#pragma once

#include "ZpConsoleCallback.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// The message console of a dashboard. This base keeps the lines and the shown state
// without any window; a window layer installs a factory that makes a drawn console
// deriving from it. add() may be called from any thread.
class ZpConsole {
public:
    using Factory = ZpConsole* (*)(ZpConsoleCallback* callback);

    // Makes a console through the installed factory, else a plain one.
    static ZpConsole* create(ZpConsoleCallback* callback);
    // Installs the factory (null restores the plain console); answers the previous one.
    static Factory setFactory(Factory factory);

    explicit ZpConsole(ZpConsoleCallback* callback);
    virtual ~ZpConsole() = default;
    ZpConsole(const ZpConsole&) = delete;
    ZpConsole& operator=(const ZpConsole&) = delete;

    // Adds a line at a console level (0 error, 1 warning, 2 log, 3 other). The oldest
    // lines go once kMaxLines are held.
    virtual void add(const char* text, int32_t level);
    // Shows the console on the messages of kind (0 errors, 1 warnings, 2 all).
    virtual void show(int32_t kind);
    // Brings a visible console to the front on kind.
    virtual void raise(int32_t kind);
    virtual void hide();
    virtual bool isVisible() const;
    // The kind last shown or raised.
    virtual int32_t getKind() const;
    // All lines, each ended by "\n"; a copy the caller frees with ZpResource::freeString.
    // Null when the console holds no line.
    virtual char* getText() const;

    ZpConsoleCallback* getCallback() const { return mCallback; }
    int32_t getNumLines() const;

    static constexpr int32_t kMaxLines = 2000;

protected:
    struct Line {
        std::string text;
        int32_t level;
    };

    ZpConsoleCallback* mCallback;
    mutable std::mutex mMutex;
    std::deque<Line> mLines;
    bool mVisible = false;
    int32_t mKind = 2;
};
