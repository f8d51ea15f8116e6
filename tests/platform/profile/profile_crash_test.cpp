// A writer process killed at random moments of its writes, a few hundred times: the file is
// always exactly one text a write made, the next write never waits on what the dead writer
// left, and nothing is left behind. VKB_PROFILE_CRASH_KILLS sets how many kills (300).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

// The whole text of the file after a write of value; the filler makes a write long enough
// to be killed in its middle.
std::string TextWith(const std::string& value) {
    std::string text = "[s]\nk=" + value + "\n[filler]\n";
    for (int key = 0; key < 200; ++key) {
        text += "key" + std::to_string(key) + "=some value of moderate length\n";
    }
    return text;
}

int Kills() {
    const char* setting = getenv("VKB_PROFILE_CRASH_KILLS");
    return setting != nullptr ? atoi(setting) : 300;
}

TEST(ProfileCrash, AKilledWriterLeavesTheOldOrTheNewTextAndNothingElse) {
    TempDir dir;
    const std::string file = dir.Write("crash.ini", TextWith("0"));
    const std::string temporary = ".crash.ini.vkbtmp";
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> moment(0, 3000);  // microseconds
    const int kills = Kills();
    for (int round = 1; round <= kills; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int count = 0;; ++count) {
                std::string value = std::to_string(round) + "." + std::to_string(count);
                WritePrivateProfileStringA("s", "k", value.c_str(), file.c_str());
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        const std::string text = ReadFileBytes(file);
        char value[64];
        GetPrivateProfileStringA("s", "k", "", value, sizeof(value), file.c_str());
        ASSERT_EQ(text, TextWith(value)) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(name == "crash.ini" || name == "crash.ini.lock" || name == temporary)
                << name;
        }
        if (round % 25 == 0) {
            // The dead writer's lock went with it, and its temporary goes with this write,
            // also when the value is already there.
            ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "parent", file.c_str()));
            ASSERT_FALSE(std::filesystem::exists(dir.Join(temporary)));
            WriteFileBytes(dir.Join(temporary), "left by a dead writer");
            ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "parent", file.c_str()));
            ASSERT_FALSE(std::filesystem::exists(dir.Join(temporary)));
        }
    }
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "last", file.c_str()));
    EXPECT_EQ(ReadFileBytes(file), TextWith("last"));
    size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "crash.ini" || name == "crash.ini.lock") << name;
        ++names;
    }
    EXPECT_EQ(names, 2u);
}

}  // namespace
