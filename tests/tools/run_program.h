// Runs a program to its end with its output captured, within a bounded time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#if defined(_WIN32)
#include "vkbplatform.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.h"

extern char** environ;
#endif

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

#if defined(_WIN32)

// One argument as the C run time's command-line parser gives it back: quoted when it holds
// a blank or a quote or is empty, with the backslashes before a quote (and before the
// closing quote) doubled.
inline std::string QuotedArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
        return arg;
    }
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// An inheritable handle of a file, for a child's standard stream.
inline HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs program with args in dir (stdout and stderr to files there). A program still running
// after 60 seconds is ended and reported with status -1.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const TempDir& dir) {
    ProgramRun run;
    const std::string outPath = dir.Join(".out");
    const std::string errPath = dir.Join(".err");
    std::string command = QuotedArgument(program);
    for (const std::string& arg : args) {
        command += " " + QuotedArgument(arg);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                  nullptr, nullptr, &startup, &child);
    const DWORD error = started ? 0 : GetLastError();  // before the closes below set another
    for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (stream != INVALID_HANDLE_VALUE) {
            CloseHandle(stream);
        }
    }
    EXPECT_TRUE(started) << "cannot start " << program << " (error " << error << ")";
    if (!started) {
        return run;
    }
    CloseHandle(child.hThread);
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 10000);
        ADD_FAILURE() << program << " did not end within 60 s";
    } else if (GetExitCodeProcess(child.hProcess, &code)) {
        run.status = static_cast<int>(code);
    }
    CloseHandle(child.hProcess);
    run.out = ReadFileBytes(outPath);
    run.err = ReadFileBytes(errPath);
    return run;
}

#else

// Runs program with args in dir (stdout and stderr to files there), as the user user when
// that is not this process's own (a privileged test running a program as an unprivileged
// user: the output files are opened before the ids are given up). A program still running
// after 60 seconds is killed and reported with status -1.
inline ProgramRun RunProgramAs(const std::string& program, const std::vector<std::string>& args,
                               const TempDir& dir, uid_t user) {
    ProgramRun run;
    const std::string outPath = dir.Join(".out");
    const std::string errPath = dir.Join(".err");
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (user == geteuid()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot start " << program;
        if (spawned != 0) {
            return run;
        }
    } else {
        // Between fork and exec only calls that are safe in the child of a threaded process.
        child = fork();
        if (child == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
                dup2(err, 2) < 0 || setgroups(0, nullptr) != 0 || setgid(user) != 0 ||
                setuid(user) != 0) {
                _exit(127);
            }
            execve(program.c_str(), argv.data(), environ);
            _exit(127);
        }
        EXPECT_GT(child, 0) << "cannot fork";
        if (child <= 0) {
            return run;
        }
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

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const TempDir& dir) {
    return RunProgramAs(program, args, dir, geteuid());
}

#endif
