/*
 * Keeps dialog templates in one process-wide map keyed by module and id, with each operation under
 * its mutex.
 */
#include "ZsDialogTemplate.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::pair<HINSTANCE, int>, ZsDialogTemplate> templates;
};

Registry& registry() {
    static Registry* r = new Registry;  // outlives static destructors of libraries that unregister late
    return *r;
}

}  // namespace

void ZsDialogTemplates::add(HINSTANCE module, int id, const ZsDialogTemplate& dialog) {
    std::lock_guard<std::mutex> lock(registry().lock);
    // Captions are bare pointers, so their strings must outlive the entry and the copies find()
    // hands out.
    registry().templates[{module, id}] = dialog;
}

void ZsDialogTemplates::remove(HINSTANCE module, int id) {
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().templates.erase({module, id});
}

bool ZsDialogTemplates::find(HINSTANCE module, int id, ZsDialogTemplate& out) {
    std::lock_guard<std::mutex> lock(registry().lock);
    auto it = registry().templates.find({module, id});
    if (it == registry().templates.end()) return false;
    // Copied under the lock, so a later remove() cannot touch the caller's control list.
    out = it->second;
    return true;
}
