#include "checkPlatform.h"

#include "ZpLog.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

std::atomic<int32_t> gForced[2] = {-1, -1};

// Start-up needs what the engine cannot work without: a "C" numeric locale it can
// switch to for reading and writing numbers.
int32_t checkStart()
{
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (!c) {
        ZpLog::postError(0xc000000au, "checkPlatform: the \"C\" numeric locale is not available");
        return 0;
    }
    locale_t previous = uselocale(c);
    char text[32];
    std::snprintf(text, sizeof text, "%g", 1.5);
    uselocale(previous);
    freelocale(c);
    if (std::strcmp(text, "1.5") != 0) {
        ZpLog::postError(0xc000000au, "checkPlatform: numbers do not format as expected (\"%s\")", text);
        return 0;
    }
    return 1;
}

} // namespace

int32_t checkPlatform(int32_t kind)
{
    if (kind != 0 && kind != 1) {
        ZpLog::postWarn(0x80000004u, "checkPlatform: unknown kind %d", kind);
        return 0;
    }
    int32_t forced = gForced[kind].load();
    if (forced >= 0)
        return forced;
    // Media needs nothing more than start-up here: sound falls back to a silent sink.
    return checkStart();
}

void setCheckPlatformResult(int32_t kind, int32_t result)
{
    if (kind != 0 && kind != 1)
        return;
    gForced[kind].store(result < 0 ? -1 : (result ? 1 : 0));
}
