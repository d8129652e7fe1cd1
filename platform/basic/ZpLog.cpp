/*
 * Turns a printf-style post into one finished line for the stderr echo and the installed log. The
 * post functions all end in vpost(), which formats, counts, adds context or owner, shortens,
 * echoes and then delivers, in that order. ZpLogOwner and ZpLogWithoutContext steer it through
 * thread-local variables; each saves the outer value and restores it, so they must end in the
 * reverse order of their making, on the thread that made them.
 */
#include "ZpLog.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "ZpLogEcho.h"
#include "ZpLogLine.h"
#include "ZpLogOwner.h"
#include "ZpLogWithoutContext.h"

std::atomic<ZpLog*> ZpLog::theLog{nullptr};

namespace {

std::atomic<ZpLog::Context> gContext{nullptr};

// Posts hold this shared; destroying a log takes it exclusively, so a log is never
// deleted under a thread that is delivering to it.
std::shared_mutex& deliveryLock()
{
    // Not deleted, so a post made while the process ends still finds its lock.
    static std::shared_mutex* lock = new std::shared_mutex;
    return *lock;
}

// A callback that logs again would otherwise recurse (and re-lock) without end.
thread_local bool tDelivering = false;
thread_local bool tWithoutContext = false;
thread_local const std::string* tOwner = nullptr;
thread_local const std::string* tOwnerPath = nullptr;
thread_local const std::string* tOwnerShown = nullptr;
thread_local uint64_t tTold = 0;

locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

std::string formatInC(const char* format, va_list args)
{
    if (!format)
        return std::string();
    // Numbers in the log read the same whatever locale the host process chose.
    locale_t c = cLocale();
    // Changes the locale of this thread only, and answers the one to put back before returning.
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    char small[512];
    va_list copy;
    // A va_list can be walked only once, so args stays unread for the second pass below.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string text;
    if (n < 0) {
        text = format;
    } else if (static_cast<size_t>(n) < sizeof small) {
        // n leaves out the terminator: 511 characters fit in small, 512 need the second pass.
        text.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        va_copy(copy, args);
        std::vsnprintf(big.data(), big.size(), format, copy);
        va_end(copy);
        text.assign(big.data(), static_cast<size_t>(n));
    }
    if (c)
        uselocale(previous);
    return text;
}

const char* levelName(ZpLevel level)
{
    switch (level) {
    case ZpLevel::Log: return "log";
    case ZpLevel::Warning: return "warning";
    case ZpLevel::Error: return "error";
    case ZpLevel::Fatal: return "fatal";
    case ZpLevel::Trace: return "trace";
    }
    return "?";
}

void echoToStderr(ZpLevel level, uint32_t code, const std::string& text)
{
    if (!ZpLogEcho::isOn())
        return;
    const char* newline = (!text.empty() && text.back() == '\n') ? "" : "\n";
    if (level == ZpLevel::Trace)
        std::fprintf(stderr, "[trace] %s%s", text.c_str(), newline);
    else
        std::fprintf(stderr, "[%s 0x%08x] %s%s", levelName(level), code, text.c_str(), newline);
}

} // namespace

ZpLog::ZpLog(const char* name, ZpLogCallback callback, void* userData)
    : mName(name ? name : ""), mCallback(callback), mUserData(userData)
{
}

ZpLog* ZpLog::create(const char* name, ZpLogCallback callback, void* userData)
{
    auto* log = new ZpLog(name, callback, userData);
    ZpLog* none = nullptr;
    // Of several threads making a log one wins; deleting the loser leaves theLog alone, because
    // its destructor clears only a pointer to itself.
    if (!theLog.compare_exchange_strong(none, log)) {
        delete log;
        postError(0xc000000bu, "ZpLog::create: a log already exists");
        return nullptr;
    }
    return log;
}

void ZpLog::destroy()
{
    delete theLog.load();
}

ZpLog::~ZpLog()
{
    if (tDelivering) {
        // Deleted from inside its own callback: the shared hold is ours, so just detach.
        ZpLog* self = this;
        theLog.compare_exchange_strong(self, nullptr);
        return;
    }
    std::unique_lock<std::shared_mutex> lock(deliveryLock());
    ZpLog* self = this;
    // Cleared while the lock is held, so a post that waited for it loads null and does not touch
    // this object.
    theLog.compare_exchange_strong(self, nullptr);
}

void ZpLog::deliver(ZpLevel level, const char* text)
{
    // The callback may delete this log, so no member may be read after the call.
    if (mCallback)
        mCallback(mUserData, level, text);
}

void ZpLog::vpost(ZpLevel level, uint32_t code, const char* format, va_list args)
{
    std::string text = formatInC(format, args);
    if (level == ZpLevel::Warning || level == ZpLevel::Error || level == ZpLevel::Fatal)
        ++tTold;
    if (!tWithoutContext) {
        size_t const plain = text.size();
        if (Context context = gContext.load(std::memory_order_acquire))
            context(level, text);
        // Whether the context named a node, asked before the path below changes the length.
        bool const named = text.size() != plain;
        // An empty path would match at every position and the loop would never end.
        if (level == ZpLevel::Warning && tOwnerPath && tOwnerShown && !tOwnerPath->empty() &&
            !tOwnerShown->empty() && *tOwnerPath != *tOwnerShown) {
            // The search goes on behind the inserted name, so a shown name holding the path is not
            // replaced again: with path "a" and shown "b/a", it resumes 3 bytes later.
            for (size_t at = text.find(*tOwnerPath); at != std::string::npos;
                 at = text.find(*tOwnerPath, at + tOwnerShown->size()))
                text.replace(at, tOwnerPath->size(), *tOwnerShown);
        }
        // With owner "clip" and nothing added by the context, "bad frame" becomes "bad frame, in
        // clip".
        if (level == ZpLevel::Warning && !named && tOwner && !tOwner->empty())
            text += ", in " + *tOwner;
    }
    // Room for the longest level word in front ("warning: ").
    ZpLogLine::fit(text, ZpLogLine::kMaxLine - 9);
    // Echoed before the checks below, so lines posted from inside a callback, or with no log,
    // still reach stderr when the echo is on.
    echoToStderr(level, code, text);
    if (tDelivering)
        return;
    std::shared_lock<std::shared_mutex> lock(deliveryLock());
    // Loaded under the shared lock, which keeps the log from being deleted by another thread until
    // delivery ends.
    ZpLog* log = theLog.load(std::memory_order_acquire);
    if (!log)
        return;
    tDelivering = true;
    try {
        log->deliver(level, text.c_str());
    } catch (...) {
        // A failing receiver must not break the code that only wanted to report.
    }
    // Reached after a throw too; otherwise one failing callback would silence the thread for good.
    tDelivering = false;
}

void ZpLog::setContext(Context context)
{
    gContext.store(context, std::memory_order_release);
}

ZpLogOwner::ZpLogOwner(const std::string& owner)
    : mOuter(tOwner), mOuterPath(tOwnerPath), mOuterShown(tOwnerShown)
{
    tOwner = &owner;
    // An inner owner without paths also switches off the outer one's renaming until it ends.
    tOwnerPath = nullptr;
    tOwnerShown = nullptr;
}

ZpLogOwner::ZpLogOwner(const std::string& owner, const std::string& path, const std::string& shown)
    : mOuter(tOwner), mOuterPath(tOwnerPath), mOuterShown(tOwnerShown)
{
    tOwner = &owner;
    tOwnerPath = &path;
    tOwnerShown = &shown;
}

ZpLogOwner::~ZpLogOwner()
{
    tOwner = mOuter;
    tOwnerPath = mOuterPath;
    tOwnerShown = mOuterShown;
}

const std::string* ZpLogOwner::current()
{
    return tOwner;
}

uint64_t ZpLogOwner::toldOnThisThread()
{
    return tTold;
}

ZpLogWithoutContext::ZpLogWithoutContext() : mOuter(tWithoutContext)
{
    tWithoutContext = true;
}

ZpLogWithoutContext::~ZpLogWithoutContext()
{
    tWithoutContext = mOuter;
}

void ZpLog::post(ZpLevel level, uint32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vpost(level, code, format, args);
    va_end(args);
}

// va_start has to stand in the variadic function itself, hence a macro; it relies on a parameter
// named format.
#define ZP_LOG_FORWARD(level, code)           \
    do {                                      \
        va_list args;                         \
        va_start(args, format);               \
        vpost(level, code, format, args);     \
        va_end(args);                         \
    } while (0)

void ZpLog::postTrace(const char* format, ...)
{
    ZP_LOG_FORWARD(ZpLevel::Trace, 0u);
}

void ZpLog::postLog(uint32_t code, const char* format, ...)
{
    ZP_LOG_FORWARD(ZpLevel::Log, code);
}

void ZpLog::postWarn(uint32_t code, const char* format, ...)
{
    ZP_LOG_FORWARD(ZpLevel::Warning, code);
}

void ZpLog::postError(uint32_t code, const char* format, ...)
{
    ZP_LOG_FORWARD(ZpLevel::Error, code);
}

void ZpLog::postFatal(uint32_t code, const char* format, ...)
{
    ZP_LOG_FORWARD(ZpLevel::Fatal, code);
}
