// Loaded by name in the library tests: proves that loading runs static constructors,
// symbols resolve, and deleting the library runs static destructors.
namespace {

int* g_unloadCounter = nullptr;

struct LoadWatch {
    bool constructed = true;
    ~LoadWatch() {
        if (g_unloadCounter) ++*g_unloadCounter;
    }
};

LoadWatch g_watch;

}  // namespace

extern "C" int hvt13TestPluginAnswer() { return 42; }

extern "C" int hvt13TestPluginConstructed() { return g_watch.constructed ? 1 : 0; }

extern "C" void hvt13TestPluginWatchUnload(int* counter) { g_unloadCounter = counter; }
