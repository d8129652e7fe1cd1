// Test plug-in that loads but registers no format.
extern "C" int hvplTestSilentLoaded() { return 1; }
