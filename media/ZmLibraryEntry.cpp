// Process-wide locks of the media core live from library load to unload, so that every
// manager of the process shares them.
#include "ZmWin32Manager.h"
#include "ZptMutex.h"

namespace {

__attribute__((constructor)) void zmProcessAttach() {
    ZmWin32Manager::midiAccessMutex = ZptMutex::create();
    ZmWin32Manager::exPropsLock = ZptMutex::create();
}

__attribute__((destructor)) void zmProcessDetach() {
    delete ZmWin32Manager::exPropsLock;
    ZmWin32Manager::exPropsLock = nullptr;
    delete ZmWin32Manager::midiAccessMutex;
    ZmWin32Manager::midiAccessMutex = nullptr;
}

}  // namespace
