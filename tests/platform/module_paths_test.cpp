// The stand-in's module file names: the full path of a module as it was when the module was
// loaded, whatever the current directory has become since, and a clean failure for a handle
// that names no loaded module.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "tests/address/address_records.h"
#include "tests/address/xprt_double/xprt_double.h"
#include "vkbcore.h"

namespace {

namespace fs = std::filesystem;

std::string FileNameOf(HMODULE module) {
    char path[1024];
    DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    return std::string(path, length);
}

// Runs the test from a directory of its own and comes back at the end.
class ModulePaths : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(home_, sizeof(home_)), nullptr);
        root_ = fs::canonical(dir_.Path()).string();
        fs::create_directories(root_ + "/lib");
        ASSERT_EQ(chdir(root_.c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(home_), 0); }

    TempDir dir_;
    std::string root_;
    char home_[4096] = {};
};

TEST_F(ModulePaths, AModuleLoadedByARelativeNameKeepsItsFullPathAfterAChangeOfDirectory) {
    fs::copy_file(VKB_TEST_PLUGIN, root_ + "/lib/plugin.vdp");
    HMODULE module = LoadLibraryA("lib/plugin.vdp");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FileNameOf(module), root_ + "/lib/plugin.vdp");
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(FileNameOf(module), root_ + "/lib/plugin.vdp");
    ASSERT_EQ(chdir((root_ + "/lib").c_str()), 0);
    EXPECT_EQ(FileNameOf(module), root_ + "/lib/plugin.vdp");
    EXPECT_TRUE(FreeLibrary(module));
}

using GetLocalAddressProc = DWORD(SRVC_CALL*)(DWORD, UINT_PTR, Auaddr*);
using InitializeProfileProc = DWORD(SRVC_CALL*)(HMODULE);
using WriteProfileStringProc = BOOL(SRVC_CALL*)(LPCSTR, LPCSTR, LPCSTR);

template <class Proc>
Proc ProcOf(HMODULE module, const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The library itself, loaded by a relative name (as through a relative library path) and
// used after the directory changed: its own directory, recorded when it was attached, still
// holds its default profile and its transport.
TEST_F(ModulePaths, TheLibraryLoadedByARelativeNameFindsItsProfileAndTransportAfterwards) {
    std::string library = "lib/" + fs::path(VKB_CORE_LIBRARY).filename().string();
    fs::copy_file(VKB_CORE_LIBRARY, library);
    fs::copy_file(VKB_XPRT_DOUBLE, std::string("lib/") + VKB_MODULE_FILE_NAME("vkbxprt"));
    HMODULE module = LoadLibraryA(library.c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(chdir("/"), 0);

    auto getLocalAddress = ProcOf<GetLocalAddressProc>(module, "AuSrvcGetLocalAddress");
    auto initializeProfile = ProcOf<InitializeProfileProc>(module, "AuSrvcInitializeProfile");
    auto writeProfileString = ProcOf<WriteProfileStringProc>(module, "AuSrvcWriteProfileString");
    ASSERT_TRUE(getLocalAddress && initializeProfile && writeProfileString);
    Auaddr record{};
    EXPECT_EQ(getLocalAddress(6, 7, &record), XprtDoubleResult(7)) << "the transport is found";
    EXPECT_EQ(initializeProfile(module), 1u);
    EXPECT_TRUE(writeProfileString("Probe", "Key", "value"));
    EXPECT_TRUE(fs::exists(root_ + "/lib/auvdc.dat")) << "the default profile lies beside it";
    EXPECT_FALSE(fs::exists("/auvdc.dat"));
    FreeLibrary(module);
}

TEST_F(ModulePaths, AHandleThatNamesNoLoadedModuleFailsCleanly) {
    auto zeroes = std::make_unique<unsigned char[]>(4096);
    fs::copy_file(VKB_TEST_PLUGIN, root_ + "/lib/gone.vdp");
    HMODULE gone = LoadLibraryA((root_ + "/lib/gone.vdp").c_str());
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(FreeLibrary(gone));
    const HMODULE strangers[] = {reinterpret_cast<HMODULE>(1),
                                 reinterpret_cast<HMODULE>(zeroes.get()),
                                 reinterpret_cast<HMODULE>(&zeroes), gone};
    for (HMODULE stranger : strangers) {
        SCOPED_TRACE(reinterpret_cast<UINT_PTR>(stranger));
        char path[64];
        memset(path, 'x', sizeof(path));
        EXPECT_EQ(GetModuleFileNameA(stranger, path, sizeof(path)), 0u);
        EXPECT_EQ(path[0], '\0');
        EXPECT_EQ(GetProcAddress(stranger, "AuSrvcStartup"), nullptr);
        EXPECT_EQ(GetProcAddress(stranger, MAKEINTRESOURCEA(300)), nullptr);
        EXPECT_FALSE(FreeLibrary(stranger));
    }
    // The program and the modules it holds still answer.
    EXPECT_FALSE(FileNameOf(nullptr).empty());
    HMODULE core = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&AuSrvcStartup)), &core));
    EXPECT_TRUE(fs::equivalent(FileNameOf(core), VKB_CORE_LIBRARY));
}

}  // namespace
