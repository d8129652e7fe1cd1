// A library under the JavaScript module's name that offers no language entry: with it
// first on the library path the engine finds the module but no interpreter in it, as
// when the module is missing, whatever the player's own library folder holds.
extern "C" __attribute__((visibility("default"))) int testNoLanguageModule() { return 1; }
