// The windows a thread owns: listed at creation, so that the thread's end destroys those
// still there, and forgotten at destruction.
#include <algorithm>
#include <new>

#include "platform/messages/thread_state.h"

namespace vkbplatform {

void AddOwnedWindow(HWND window) {
    ThreadState* state = ThisThreadsState();
    if (state == nullptr) {
        throw std::bad_alloc();
    }
    state->windows.push_back(window);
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
