// The windows a thread owns: listed at creation, so that the thread's end destroys those
// still there, and forgotten at destruction.
#include <algorithm>
#include <new>

#include "platform/messages/thread_state.h"

namespace vkbplatform {

bool AddOwnedWindow(HWND window) {
    ThreadState* state = ThisThreadsState();
    if (state == nullptr) {
        return false;
    }
    try {
        state->windows.push_back(window);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void RemoveOwnedWindow(HWND window) {
    ThreadState* state = ExistingThreadState();
    if (state == nullptr) {
        return;
    }
    auto& windows = state->windows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

}  // namespace vkbplatform
