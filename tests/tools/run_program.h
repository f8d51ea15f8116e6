// Runs a program to its end with its output captured, within a bounded time.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs program with args in dir (stdout and stderr to files there). A program still running
// after 60 seconds is killed and reported with status -1.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const TempDir& dir) {
    ProgramRun run;
    const std::string outPath = dir.Join(".out");
    const std::string errPath = dir.Join(".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << program;
    if (spawned != 0) {
        return run;
    }
    int wait = 0;
    if (!vkbtest::ReapChildBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                              wait)) {
        ADD_FAILURE() << program << " did not end within 60 s";
        return run;
    }
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    EXPECT_TRUE(WIFEXITED(wait)) << program << " ended by signal " << WTERMSIG(wait);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}
