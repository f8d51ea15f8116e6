// Writers in several processes and threads at once on one profile file: no update is lost,
// and a reader never sees a half-written file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "vkbplatform.h"

namespace {

constexpr int kProcesses = 8;  // this one and seven children
constexpr int kThreads = 8;
constexpr int kKeysPerThread = 4;

std::string KeyName(int process, int thread, int key) {
    return std::string("p")
        .append(std::to_string(process))
        .append("t")
        .append(std::to_string(thread))
        .append("k")
        .append(std::to_string(key));
}

// Each thread writes its own keys; returns how many writes failed.
int WriteKeys(const std::string& file, int process) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&file, &failures, process, thread] {
            for (int key = 0; key < kKeysPerThread; ++key) {
                std::string name = KeyName(process, thread, key);
                if (!WritePrivateProfileStringA("s", name.c_str(), ("v" + name).c_str(),
                                                file.c_str())) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return failures.load();
}

// A child's exit status, waiting at most until the deadline; -1 when it did not exit by itself
// (a child still running then is killed).
int WaitForChild(pid_t child, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    if (!vkbtest::ReapChildBy(child, deadline, status)) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProfileConcurrency, WritersInProcessesAndThreadsLoseNothing) {
    TempDir dir;
    const std::string file = dir.Join("shared.ini");
    WriteFileBytes(file, "[s]\n[z]\ntail=1\n");

    // Fork before this process has any other thread.
    std::vector<pid_t> children;
    for (int process = 1; process < kProcesses; ++process) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(WriteKeys(file, process) == 0 ? 0 : 1);
        }
        children.push_back(child);
    }

    // A reader meanwhile: every file it sees is whole, up to the last section.
    std::atomic<bool> writing{true};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (writing.load()) {
            if (GetPrivateProfileIntA("z", "tail", 0, file.c_str()) != 1) {
                ++tornReads;
            }
        }
    });
    EXPECT_EQ(WriteKeys(file, 0), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        EXPECT_EQ(WaitForChild(child, deadline), 0);
    }
    writing = false;
    reader.join();
    EXPECT_EQ(tornReads.load(), 0);

    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreads; ++thread) {
            for (int key = 0; key < kKeysPerThread; ++key) {
                std::string name = KeyName(process, thread, key);
                char value[64];
                GetPrivateProfileStringA("s", name.c_str(), "", value, sizeof(value), file.c_str());
                EXPECT_EQ(std::string(value), "v" + name);
            }
        }
    }
    std::string list(8192, '\0');
    DWORD count = GetPrivateProfileStringA("s", nullptr, "", list.data(), 8192, file.c_str());
    size_t names = 0;
    for (DWORD at = 0; at < count; ++at) {
        names += list[at] == '\0';
    }
    EXPECT_EQ(names, static_cast<size_t>(kProcesses * kThreads * kKeysPerThread));
}

}  // namespace
