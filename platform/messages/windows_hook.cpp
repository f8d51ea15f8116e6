// The thread-local CBT hooks: SetWindowsHookExA and UnhookWindowsHookEx, and the hook that
// window creation calls.
#include <algorithm>
#include <atomic>
#include <new>

#include "platform/messages/thread_state.h"

using vkbplatform::ExistingThreadState;
using vkbplatform::ThisThreadsState;
using vkbplatform::ThreadState;

namespace vkbplatform {

// Gives the hook set last, since new ones are added at the back; null, when the thread has no
// state or no hooks left, makes window creation skip the hook call.
HOOKPROC CurrentCbtHook() {
    ThreadState* state = ExistingThreadState();
    return state == nullptr || state->cbtHooks.empty() ? nullptr : state->cbtHooks.back().second;
}

}  // namespace vkbplatform

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
    // Shared by all threads, so atomic; relaxed order is enough because only distinct values
    // matter. Starting at 1 keeps the first handle from being null, which means failure.
    static std::atomic<uintptr_t> nextHook{1};
    if (hookId != WH_CBT || proc == nullptr || module != nullptr ||
        threadId != GetCurrentThreadId()) {
        return nullptr;
    }
    ThreadState* state = ThisThreadsState();
    if (state == nullptr) {
        return nullptr;
    }
    HHOOK hook = reinterpret_cast<HHOOK>(nextHook.fetch_add(1, std::memory_order_relaxed));
    try {
        state->cbtHooks.emplace_back(hook, proc);
    } catch (const std::bad_alloc&) {
        // The list is unchanged here; only the handle number is used up.
        return nullptr;
    }
    return hook;
}

// Only on the thread that set the hook.
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    ThreadState* state = ExistingThreadState();
    if (state == nullptr) {
        return FALSE;
    }
    auto& hooks = state->cbtHooks;
    auto found = std::find_if(hooks.begin(), hooks.end(),
                              [hook](const auto& entry) { return entry.first == hook; });
    if (found == hooks.end()) {
        return FALSE;
    }
    // Order is kept: with hooks 1, 2, 3, removing 2 leaves 3 current, and removing 3 next brings
    // back 1.
    hooks.erase(found);
    return TRUE;
}

}  // extern "C"
