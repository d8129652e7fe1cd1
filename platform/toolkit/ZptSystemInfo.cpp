/*
 * Asks uname and sysconf for facts about the machine and prints them one by one, using a fallback
 * or leaving the line out when the system gives no answer.
 */
#include "ZptSystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "ZptPrintSink.h"
#include "ZptVersion.h"

void ZptSystemInfo::describe(ZptPrintSink* sink) {
    if (!sink) return;
    struct utsname names;
    if (uname(&names) == 0) {
        sink->print("OS: %s\n", names.sysname);
        sink->print("Release: %s\n", names.release);
        sink->print("Machine: %s\n", names.machine);
    } else {
        sink->print("OS: unknown\n");
    }
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    sink->print("Processors: %ld\n", cpus > 0 ? cpus : 1L);
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        // Both factors are widened before the multiplication, so a 32-bit long cannot overflow;
        // 262144 pages of 4096 bytes make 1073741824 bytes, and the shift by 20 gives 1024.
        unsigned long long mb = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) >> 20;
        sink->print("Memory: %llu MB\n", mb);
    }
    int major = 0, minor = 0;
    ZptGetVersion(major, minor);
    sink->print("Toolkit: %d.%d\n", major, minor);
}
