// The stand-in's window classes and windows: registration, creation with the CBT hook and
// the creation messages, destruction, handles, extra words, and windows of ended threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/allocation_count.h"
#include "support/message_loop.h"

namespace {

// Runs window classes and windows through creation, use and destruction and checks what the window
// procedure was told at each step. While Seen is set, RecordingProc appends each message it gets
// to that vector; the two hooks append a mark to the same one, so a single list shows the order of
// hook calls and messages. Refused picks the step that fails a creation. The fixture registers the
// class and points Seen at its own vector before each test, then undoes both. Several tests end by
// unregistering the class, which works only when no window of it is left.
std::vector<UINT>* Seen = nullptr;
UINT Refused = 0;  // the creation message that RecordingProc answers with a refusal

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Seen != nullptr) {
        Seen->push_back(message);
    }
    if (message == Refused) {
        // The two creation messages are refused differently: FALSE stops WM_NCCREATE, but 0 from
        // WM_CREATE means go on, so that one needs -1.
        return message == WM_NCCREATE ? FALSE : -1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Takes the library's own count, so a window whose handle never reached the caller still shows.
size_t LiveWindows() {
    VKB_LIVE_OBJECTS counts = {};
    VkbCountLiveObjects(&counts);
    return counts.windows;
}

class Windows : public ::testing::Test {
  protected:
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x1234);

    void SetUp() override {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = RecordingProc;
        // Two words: the hook test writes the one at offset 0, and the extra words test uses the
        // second.
        windowClass.cbWndExtra = 2 * sizeof(LONG_PTR);
        windowClass.hInstance = instance;
        windowClass.lpszClassName = "TestWindow";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        Seen = &seen;
    }
    void TearDown() override {
        // The vector goes away with the fixture, so the global pointer must not outlive it.
        Seen = nullptr;
        Refused = 0;
        // The result is ignored because some tests have already unregistered the class.
        UnregisterClassA("TestWindow", instance);
    }
    // The calling thread becomes the window's owner, so that thread must also destroy it.
    HWND Make() {
        return CreateWindowExA(0, "TestWindow", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, instance,
                               nullptr);
    }
    std::vector<UINT> seen;
};

TEST_F(Windows, ClassesAreNamedWithoutCaseAndHeldWhileWindowsExist) {
    WNDCLASSA again = {};
    again.lpfnWndProc = RecordingProc;
    again.hInstance = instance;
    again.lpszClassName = "TESTWINDOW";
    EXPECT_EQ(RegisterClassA(&again), 0) << "same name, other case, same instance";
    WNDCLASSA info;
    EXPECT_TRUE(GetClassInfoA(instance, "testwindow", &info));
    EXPECT_FALSE(GetClassInfoA(nullptr, "TestWindow", &info)) << "classes belong to an instance";

    HWND window = Make();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA("TestWindow", instance));
    char name[32];
    EXPECT_EQ(GetClassNameA(window, name, sizeof(name)), 10);
    EXPECT_STREQ(name, "TestWindow");
    // A buffer of 5 holds four characters and the terminator, and the result counts only the
    // characters.
    EXPECT_EQ(GetClassNameA(window, name, 5), 4) << "cut to the buffer";
    EXPECT_STREQ(name, "Test");
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("TestWindow", instance));
    EXPECT_EQ(Make(), nullptr) << "no class any more";
}

HWND HookedWindow = nullptr;
LONG_PTR WordDuringHook = -1;

LRESULT CALLBACK ClearingHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        HookedWindow = reinterpret_cast<HWND>(wParam);
        auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        EXPECT_STREQ(create->lpcs->lpszClass, "TestWindow");
        if (Seen != nullptr) {
            Seen->push_back(0xFFFF);  // marks the hook's place among the messages
        }
        // The handle must already work here, before WM_NCCREATE: the word is stored and read back
        // inside the hook.
        SetWindowLongPtrA(HookedWindow, 0, 77);
        WordDuringHook = GetWindowLongPtrA(HookedWindow, 0);
    }
    return 0;
}

TEST_F(Windows, CreationCallsTheHookBeforeTheFirstMessage) {
    HHOOK hook = SetWindowsHookExA(WH_CBT, ClearingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    HWND window = Make();
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HookedWindow, window);
    EXPECT_EQ(WordDuringHook, 77);
    EXPECT_EQ(seen, (std::vector<UINT>{0xFFFF, WM_NCCREATE, WM_CREATE}));
    // Cleared so that the next list holds the destruction messages alone.
    seen.clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(SetWindowsHookExA(WH_CBT, ClearingHook, nullptr, GetCurrentThreadId() + 1), nullptr)
        << "hooks only for the calling thread";
}

constexpr UINT kHook = 0xFFFF;  // the hook's place among the messages seen

// Records its mark for every hook code, so a single kHook in an expected list also shows that the
// hook was called just once. Seen must be set while this hook is installed.
LRESULT CALLBACK RefusingHook(int code, WPARAM, LPARAM) {
    Seen->push_back(kHook);
    return code == HCBT_CREATEWND && Refused == kHook ? 1 : 0;
}

TEST_F(Windows, ACreationRefusedAtAnyStepLeavesNoWindow) {
    // How far a creation got decides what is undone: a refusal by the hook or by WM_NCCREATE sends
    // nothing more, while one by WM_CREATE is followed by both destruction messages.
    const struct {
        UINT refusedBy;
        std::vector<UINT> seen;
    } cases[] = {
        {kHook, {kHook}},
        {WM_NCCREATE, {kHook, WM_NCCREATE}},
        {WM_CREATE, {kHook, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefusingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (const auto& test : cases) {
        seen.clear();
        Refused = test.refusedBy;
        EXPECT_EQ(Make(), nullptr) << "refused by " << test.refusedBy;
        EXPECT_EQ(seen, test.seen) << "refused by " << test.refusedBy;
        EXPECT_EQ(LiveWindows(), 0u) << "refused by " << test.refusedBy;
    }
    Refused = 0;
    HWND window = Make();
    EXPECT_NE(window, nullptr) << "the refusals left the thread able to make windows";
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_TRUE(UnregisterClassA("TestWindow", instance)) << "the class counts no window";
}

// Each try runs on a thread of its own, whose first window makes its state and takes a queue
// too; the allocations after the first `spared` fail. A window made but lost to its thread
// would outlive the thread's end. The first round starts with no queue to reuse, so its
// tries make queues; the second reuses the queues of the first, so its tries get further.
TEST_F(Windows, ACreationThatRunsOutOfMemoryFailsAndLeavesNoWindow) {
    // Recording would itself allocate inside the window procedure while allocations are made to
    // fail.
    Seen = nullptr;
    for (const char* round : {"making queues", "reusing queues"}) {
        // Each try gets one allocation further. If a creation needed five, the tries sparing 0 to
        // 4 would each meet a refusal and the one sparing 5 would end the round.
        for (long spared = 0;; ++spared) {
            HWND window = nullptr;
            vkbtest::AllocationCounts counts;
            std::thread([&] {
                counts = vkbtest::AllocationsOf([&] {
                    vkbtest::FailAllocationsOnThisThread(true, spared);
                    window = Make();
                    vkbtest::FailAllocationsOnThisThread(false);
                });
                // Done on the owning thread, and after allocations work again.
                if (window != nullptr) {
                    DestroyWindow(window);
                }
            }).join();
            ASSERT_EQ(LiveWindows(), 0u) << round << ", " << spared << " allocations spared";
            if (counts.refused == 0) {
                EXPECT_NE(window, nullptr) << round << ", every allocation granted";
                break;
            }
            // The loop has no end condition of its own, so this bound stops it if refusals never
            // cease.
            ASSERT_LT(spared, 100) << round << ": a creation should not need this many";
        }
    }
    EXPECT_TRUE(UnregisterClassA("TestWindow", instance)) << "the class counts no window";
}

TEST_F(Windows, ExtraWordsAreBoundedAndZeroAtCreation) {
    HWND window = Make();
    ASSERT_NE(window, nullptr);
    const int word = static_cast<int>(sizeof(LONG_PTR));
    EXPECT_EQ(GetWindowLongPtrA(window, word), 0);
    EXPECT_EQ(SetWindowLongPtrA(window, word, -5), 0);
    EXPECT_EQ(SetWindowLongPtrA(window, word, 6), -5) << "returns the previous word";
    EXPECT_EQ(GetWindowLongPtrA(window, word), 6);
    // With 8-byte words the extra bytes are 0 to 15, so offset 16 is the first one outside.
    EXPECT_EQ(SetWindowLongPtrA(window, 2 * word, 1), 0) << "past the extra bytes";
    EXPECT_EQ(GetWindowLongPtrA(window, -word), 0);
    EXPECT_TRUE(DestroyWindow(window));
    // The word last held 6, so 0 shows that the dead handle no longer reaches it.
    EXPECT_EQ(GetWindowLongPtrA(window, word), 0);
}

TEST_F(Windows, HandlesOfDestroyedWindowsAreNotReused) {
    // Keeps every handle made so far, so a repeat is caught however many windows lie between.
    std::set<HWND> handles;
    for (int n = 0; n < 500; ++n) {
        HWND window = Make();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(handles.insert(window).second) << "handle came back after " << n;
        ASSERT_TRUE(DestroyWindow(window));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
        EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
        EXPECT_FALSE(DestroyWindow(window));
    }
}

TEST_F(Windows, OnlyTheOwnerDestroysAndTheThreadsEndDestroysTheRest) {
    HWND window = nullptr;
    {
        // The window is read right after this line, so the test relies on the function having run
        // once the constructor returns. The thread ends with the enclosing block, its window still
        // undestroyed.
        vkbtest::LoopThread owner([&] { window = Make(); });
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), owner.Id());
        EXPECT_EQ(vkbtest::AllWindowsOwnedBy(owner.Id()), 1);
        EXPECT_FALSE(DestroyWindow(window)) << "not this thread's window";
        EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(UnregisterClassA("TestWindow", instance)) << "no window of the class is left";
}

}  // namespace
