// The default profile moved beside the library by the first start-up, or to another module's
// directory by AuSrvcInitializeProfile. Each test puts ProfilePath back as it found it.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/library_state.h"
#include "support/temp_dir.h"
#include "vkbcore.h"

namespace {

// The first start-up moves the default profile beside the library; private paths follow.
TEST(DefaultProfileInternal, AfterStartUpIsBesideTheLibrary) {
    char previousPath[SRVC_PROFILE_PATH_SIZE];
    memcpy(previousPath, ProfilePath, sizeof(previousPath));
    ASSERT_EQ(AuSrvcStartup(), SRVC_OK);
    char module[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(ModuleHandle, module, sizeof(module)), 0u);
    char path[MAX_PATH];
    EXPECT_EQ(AuSrvcPrivateIntializeProfile("x.ini", path, 0), 1u);
    AuSrvcShutdown();
    EXPECT_EQ(std::string(path), (std::filesystem::path(module).parent_path() / "x.ini").string());
    memcpy(ProfilePath, previousPath, sizeof(previousPath));
}

// AuSrvcInitializeProfile with a module that lies in directory D: the default profile is
// D/auvdc.dat from then on, and private paths are built beside it.
TEST(DefaultProfileInternal, AfterInitializeIsTheFileInTheModulesDirectory) {
    TempDir workDir;
    TempDir moduleDir;
    char previousDirectory[4096];
    ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
    ASSERT_EQ(chdir(workDir.Path().c_str()), 0);
    char previousPath[SRVC_PROFILE_PATH_SIZE];
    memcpy(previousPath, ProfilePath, sizeof(previousPath));

    HMODULE module = LoadLibraryA(moduleDir.Copy(VKB_EMPTY_MODULE, "module.so").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(AuSrvcInitializeProfile(module), 1u);

    WriteFileBytes("auvdc.dat", "[Main]\nk=current directory\n");
    WriteFileBytes(moduleDir.Join("auvdc.dat"), "[Main]\nk=module directory\n");
    char buffer[64];
    AuSrvcGetProfileString("Main", "k", "", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "module directory");

    char path[MAX_PATH];
    EXPECT_EQ(AuSrvcPrivateIntializeProfile("x.ini", path, 0), 1u);
    EXPECT_EQ(std::string(path), moduleDir.Join("x.ini"));
    EXPECT_EQ(AuSrvcPrivateIntializeProfile("sub/y.ini", path, 0), 1u);
    EXPECT_EQ(std::string(path), moduleDir.Join("sub/y.ini"));
    EXPECT_EQ(AuSrvcPrivateIntializeProfile("", path, 0), 1u);
    EXPECT_EQ(std::string(path), moduleDir.Path() + VKB_PATH_SEPARATOR);

    EXPECT_TRUE(AuSrvcWriteProfileInt("Main", "n", -42));
    EXPECT_EQ(ReadFileText(moduleDir.Join("auvdc.dat")), "[Main]\nk=module directory\nn=-42\n");
    FreeLibrary(module);
    memcpy(ProfilePath, previousPath, sizeof(previousPath));
    EXPECT_EQ(chdir(previousDirectory), 0);
}

}  // namespace
