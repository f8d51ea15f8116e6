// A plug-in module for the plug-in tests: two procedures that answer with fixed numbers, so
// that a test can tell it reached this very module's code. They have the platform's
// procedure type (FARPROC), and the module keeps no static state, so that the loader really
// unloads it once the last reference is freed.
#include <stdint.h>

#if defined(_WIN32)
#define TEST_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TEST_PLUGIN_EXPORT intptr_t TestPlugInOpen() {
    return 6101;
}
TEST_PLUGIN_EXPORT intptr_t TestPlugInClose() {
    return 6102;
}
