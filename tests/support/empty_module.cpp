// A module with nothing in it, for tests that need a loadable file at a path of their
// choosing.
extern "C" int VkbEmptyModule() {
    return 0;
}
