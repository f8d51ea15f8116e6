// After every test, a check that the test left nothing behind: no window, message queue,
// thread timer, event or thread of the stand-in that was not there when the test started,
// and whatever further checks a test program adds (the internal tests add the library's
// tables). Things still ending (a worker finishing its clean-up) are given a bounded time.
// A leftover fails the test that left it.
#pragma once

#include <string>

namespace vkbtest {

// Called by a test that leaves something behind on purpose, saying what and why (for
// instance a timer whose thread ended before it fired, which the library keeps until it is
// stopped). The check then reports what was left without failing the test.
void LeavesBehindOnPurpose(const char* what);

// A check of state that must be empty after a test: what is not empty, or "" for nothing.
// A state that was not empty when the test started is not held against it.
using LeftoverCheck = std::string (*)();

// Adds a check; for static initialisation in the test program that needs it.
bool AddLeftoverCheck(LeftoverCheck check);

}  // namespace vkbtest
