// The listener behind support/leftovers.h, installed by static initialisation in every test
// program that links this file.
#include "support/leftovers.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vkbplatform.h"

namespace vkbtest {

namespace {

std::vector<LeftoverCheck>& Checks() {
    static std::vector<LeftoverCheck> checks;
    return checks;
}

std::string& OnPurpose() {
    static std::string what;
    return what;
}

// The stand-in's objects, without the calling thread's own queue: the test thread keeps the
// queue that its first message call made for as long as it lives.
struct Objects {
    long windows = 0, queues = 0, timers = 0, handles = 0;

    static Objects Now() {
#if defined(_WIN32)
        return {};  // the real platform gives no such count; the program's own checks still run
#else
        VKB_LIVE_OBJECTS live = {};
        VkbCountLiveObjects(&live);
        return {static_cast<long>(live.windows),
                static_cast<long>(live.queues) - static_cast<long>(live.callerQueue),
                static_cast<long>(live.timers), static_cast<long>(live.handles)};
#endif
    }

    // What this holds beyond `before`, or "" for nothing.
    std::string Beyond(const Objects& before) const {
        std::string left;
        auto add = [&left](long count, const char* what) {
            if (count > 0) {
                left += (left.empty() ? "" : ", ") + std::to_string(count) + " " + what;
            }
        };
        add(windows - before.windows, "window(s)");
        add(queues - before.queues, "message queue(s) of other threads");
        add(timers - before.timers, "thread timer(s)");
        add(handles - before.handles, "event or thread handle(s)");
        return left;
    }
};

class NothingLeftBehind : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override {
        OnPurpose().clear();
        before_ = Objects::Now();
        dirtyBefore_.clear();
        for (LeftoverCheck check : Checks()) {
            dirtyBefore_.push_back(!check().empty());
        }
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::string left = WaitForLeftovers();
        if (left.empty()) {
            return;
        }
        if (!OnPurpose().empty()) {
            printf("[ LEFTOVER ] %s (on purpose: %s)\n", left.c_str(), OnPurpose().c_str());
            return;
        }
        ADD_FAILURE() << "the test left behind: " << left;
    }

  private:
    // What is left once whatever is still ending has had up to two seconds to end.
    std::string WaitForLeftovers() const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::string left = Leftovers();
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            left = Leftovers();
        }
        return left;
    }

    std::string Leftovers() const {
        std::string left = Objects::Now().Beyond(before_);
        for (size_t index = 0; index < Checks().size(); ++index) {
            std::string dirty = dirtyBefore_[index] ? std::string() : Checks()[index]();
            if (!dirty.empty()) {
                left += (left.empty() ? "" : ", ") + dirty;
            }
        }
        return left;
    }

    Objects before_;
    std::vector<bool> dirtyBefore_;
};

const bool Installed = [] {
    // The listeners own their members. Test-end events reach the listeners in reverse order,
    // so this one, appended after the result printer, reports before the printer prints the
    // test's result.
    testing::UnitTest::GetInstance()->listeners().Append(new NothingLeftBehind);
    return true;
}();

}  // namespace

void LeavesBehindOnPurpose(const char* what) {
    OnPurpose() = what;
}

bool AddLeftoverCheck(LeftoverCheck check) {
    Checks().push_back(check);
    return true;
}

}  // namespace vkbtest
