// Window classes and the window operations that other parts of the stand-in need.
#pragma once

#include <string>

#include "vkbplatform.h"

namespace vkbplatform {

// A registered class. Lives while registered; unregistration is refused while windows of
// the class exist, so a window's class pointer stays valid for the window's life. Under
// WindowsMutex().
struct WindowClass {
    std::string name;
    HINSTANCE instance = nullptr;
    WNDPROC proc = nullptr;
    int extraBytes = 0;
    unsigned windows = 0;
};

// Destroys a window of the calling thread without sending it anything: the thread is ending.
void DiscardWindow(HWND window);

}  // namespace vkbplatform
