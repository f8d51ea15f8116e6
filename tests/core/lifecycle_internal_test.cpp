// Start-up and shut-down as the library state sees them: the main thread's context entry,
// a start-up on a thread that is a context already, the profile path.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "core/library_state.h"
#include "support/message_loop.h"

namespace {

namespace fs = std::filesystem;

// Takes the lock for the one lookup and releases it on return, so callers use this outside their
// own lock blocks. A thread that is not listed gives null.
HWND ContextWindow(DWORD thread) {
    SrvcLock hold(LibraryState.RegistryLock);
    return LibraryState.WindowTable.Lookup(thread);
}

TEST(Lifecycle, StartupListsTheMainThreadAndTheLastShutdownUnlistsIt) {
    DWORD self = GetCurrentThreadId();
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    // Kept in a local because the shut-down clears MainWindowHandle; after the restart the old
    // value serves only for comparison.
    HWND main = MainWindowHandle.load();
    EXPECT_NE(main, nullptr);
    EXPECT_EQ(ContextWindow(self), main);
    AuSrvcShutdown();
    EXPECT_EQ(MainWindowHandle.load(), nullptr);
    EXPECT_EQ(ContextWindow(self), nullptr);

    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_NE(MainWindowHandle.load(), main);
    EXPECT_EQ(ContextWindow(self), MainWindowHandle.load())
        << "the restart is reachable by context";
    AuSrvcShutdown();
}

TEST(Lifecycle, StartupOnAThreadThatIsAContextKeepsItsEntry) {
    DWORD self = GetCurrentThreadId();
    SrvcWindow worker;
    HWND workerWindow = SrvcCreateServiceWindow(worker, ModuleHandle);
    ASSERT_NE(workerWindow, nullptr);
    {
        SrvcLock hold(LibraryState.RegistryLock);
        // Lists the thread by hand, so start-up meets an entry it did not make. A true result also
        // shows that the thread had no entry before.
        ASSERT_TRUE(LibraryState.WindowTable.InsertIfAbsent(self, workerWindow));
    }
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(ContextWindow(self), workerWindow);
    EXPECT_NE(MainWindowHandle.load(), workerWindow);
    AuSrvcShutdown();
    EXPECT_EQ(ContextWindow(self), workerWindow) << "not the main window's entry";
    {
        // Shut-down leaves this entry alone, so the test takes it out itself, before the window it
        // names is destroyed. Left behind, it would be kept by later start-ups on this thread too.
        SrvcLock hold(LibraryState.RegistryLock);
        LibraryState.WindowTable.Remove(self);
    }
    SrvcDestroyServiceWindow(worker, ModuleHandle);
}

TEST(Lifecycle, StartupSetsTheProfilePathBesideTheLibrary) {
    // Holds only while no start-up has run in this process, since a shut-down leaves the full path
    // in place.
    EXPECT_STREQ(ProfilePath, "auvdc.dat");
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    char module[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(ModuleHandle, module, sizeof(module)), 0u);
    std::string expected =
        fs::path(module).parent_path().string() + VKB_PATH_SEPARATOR + "auvdc.dat";
    EXPECT_EQ(std::string(ProfilePath), expected);
    AuSrvcShutdown();
    EXPECT_EQ(std::string(ProfilePath), expected) << "shut-down does not reset it";
}

// Copies the empty test module under the given file name to a directory whose path has the
// given length, loads it and gives its handle.
class ModuleAtLength {
  public:
    explicit ModuleAtLength(size_t directoryLength, const std::string& fileName = "m.so") {
        // The process id keeps test processes running side by side apart. Objects within one
        // process share this directory, so one must be gone before the next is made.
        root_ = fs::temp_directory_path() / ("vkb-profile-" + std::to_string(getpid()));
        fs::path directory = root_;
        // Each pass adds a separator and up to 60 letters, keeping single names short. From a root
        // of 20 characters to a length of 249, the path grows to 81, 142, 203 and, with the last
        // 45 letters, 249.
        while (directory.string().size() + 1 < directoryLength) {
            size_t room = directoryLength - directory.string().size() - 1;
            directory /= std::string(std::min<size_t>(room, 60), 'd');
        }
        fs::create_directories(directory);
        path_ = (directory / fileName).string();
        fs::copy_file(VKB_EMPTY_MODULE, path_, fs::copy_options::overwrite_existing);
        module_ = LoadLibraryA(path_.c_str());
    }
    ~ModuleAtLength() {
        // Unloaded first, so that the file is no longer in use when its directory is removed.
        FreeLibrary(module_);
        fs::remove_all(root_);
    }
    HMODULE Module() const { return module_; }
    const std::string& Path() const { return path_; }

  private:
    fs::path root_;
    std::string path_;
    HMODULE module_ = nullptr;
};

TEST(Lifecycle, InitializeProfileNeverOverrunsTheProfilePath) {
    strcpy(ProfilePath, "auvdc.dat");
    // The directory with its separator plus "auvdc.dat" must fit 259 characters, however
    // long the module's own file name is: from 246 characters on, the library's own name
    // makes a module path longer than ProfilePath.
    struct Case {
        // The separator and "auvdc.dat" add 10 characters: 249 gives 259 and fits, 250 gives 260
        // and does not.
        size_t directoryLength;  // without the closing separator
        std::string fileName;
        bool fits;
    };
    // 203 characters: in the directory of 249 the module's path has 453, yet the profile path
    // still has 259 and must be set.
    const std::string longName = std::string(200, 'n') + ".so";
    const Case cases[] = {
        {249, "m.so", true},           {250, "m.so", false},
        {300, "m.so", false},          {40, "m.so", true},
        {246, "libvkbcore.so", true},  {249, "libvkbcore.so", true},
        {250, "libvkbcore.so", false}, {249, longName, true},
        {40, longName, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directoryLength);
        SCOPED_TRACE(c.fileName);
        ModuleAtLength module(c.directoryLength, c.fileName);
        ASSERT_NE(module.Module(), nullptr) << module.Path();
        char before[SRVC_PROFILE_PATH_SIZE];
        // The path carries over from case to case, so a case that does not fit is compared with
        // what the case before it left.
        memcpy(before, ProfilePath, sizeof(before));
        // The result is 1 whether or not the path fits, so only ProfilePath tells the two apart.
        EXPECT_EQ(AuSrvcInitializeProfile(module.Module()), 1u);
        std::string directory = fs::path(module.Path()).parent_path().string();
        // Catches a temporary directory already too long for the case, which the padding cannot
        // shorten.
        ASSERT_EQ(directory.size(), c.directoryLength);
        if (c.fits) {
            EXPECT_EQ(std::string(ProfilePath), directory + VKB_PATH_SEPARATOR + "auvdc.dat");
        } else {
            EXPECT_STREQ(ProfilePath, before) << "left as it was for " << c.directoryLength;
        }
    }
}

TEST(Lifecycle, InitializeProfileWithAHandleOfNoModuleLeavesTheProfilePath) {
    strcpy(ProfilePath, "/kept/auvdc.dat");
    unsigned char zeroes[256] = {};
    // Two kinds of wrong handle: an address that is no valid pointer, and readable memory that
    // holds no module.
    for (HMODULE stranger : {reinterpret_cast<HMODULE>(1), reinterpret_cast<HMODULE>(zeroes)}) {
        EXPECT_EQ(AuSrvcInitializeProfile(stranger), 1u);
        EXPECT_STREQ(ProfilePath, "/kept/auvdc.dat");
    }
}

TEST(Lifecycle, PlugInSlotsAreEmptiedByTheFirstStartupAndFreedByTheLast) {
    HMODULE module = LoadLibraryA(VKB_EMPTY_MODULE);
    ASSERT_NE(module, nullptr);
    PlugInSlots[3] = reinterpret_cast<HMODULE>(0x1);  // never freed: dropped by start-up
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    EXPECT_EQ(PlugInSlots[3], nullptr);
    // Filled only after start-up, which would have emptied the slot. The slot takes over the
    // reference from LoadLibraryA, so the test does not call FreeLibrary itself.
    PlugInSlots[5] = module;
    AuSrvcShutdown();
    EXPECT_EQ(PlugInSlots[5], nullptr);
}

}  // namespace
