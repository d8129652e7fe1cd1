#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

// Message levels as the log hands them to its callback.
enum class ZpLevel : int32_t {
    Log = 0,
    Warning = 1,
    Error = 2,
    Fatal = 3,
    Trace = 4,
};

// Receives every line with its level; the user data is what the log was made with.
using ZpLogCallback = void (*)(void* userData, ZpLevel level, const char* text);

#if defined(__GNUC__)
#define ZP_LOG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZP_LOG_PRINTF(fmt, args)
#endif

// The process log. The post functions are static, may be called from any thread and
// do nothing but the optional stderr echo while no log exists. Numbers are formatted
// in the "C" locale. When HALVORN_LOG_STDERR is set (and not "0"), every line is also
// written to stderr.
class ZpLog {
public:
    // Null until the application makes its log. Deleting the log clears it.
    // Test it with `if (ZpLog::theLog)`; the post functions are static.
    static std::atomic<ZpLog*> theLog;

    // Makes a log and installs it as theLog; null (and nothing made) when one exists.
    static ZpLog* create(const char* name, ZpLogCallback callback, void* userData);
    // Deletes theLog, if any.
    static void destroy();

    // Does not install itself: the maker stores it in theLog.
    ZpLog(const char* name, ZpLogCallback callback, void* userData);
    // Waits for posts in progress and clears theLog when it is this log.
    ~ZpLog();
    ZpLog(const ZpLog&) = delete;
    ZpLog& operator=(const ZpLog&) = delete;

    const std::string& getName() const { return mName; }

    static void postTrace(const char* format, ...) ZP_LOG_PRINTF(1, 2);
    static void postLog(uint32_t code, const char* format, ...) ZP_LOG_PRINTF(2, 3);
    static void postWarn(uint32_t code, const char* format, ...) ZP_LOG_PRINTF(2, 3);
    static void postError(uint32_t code, const char* format, ...) ZP_LOG_PRINTF(2, 3);
    // Posts at the fatal level and returns normally.
    static void postFatal(uint32_t code, const char* format, ...) ZP_LOG_PRINTF(2, 3);
    static void post(ZpLevel level, uint32_t code, const char* format, ...) ZP_LOG_PRINTF(3, 4);

    // May add to a line's text before it is echoed and delivered: the engine names the
    // node whose code posted a warning. One for the process, set while it starts.
    using Context = void (*)(ZpLevel level, std::string& text);
    static void setContext(Context context);
    static void vpost(ZpLevel level, uint32_t code, const char* format, va_list args);

private:
    void deliver(ZpLevel level, const char* text);

    std::string mName;
    ZpLogCallback mCallback;
    void* mUserData;
};
