// VkbBeginProfileRead and VkbEndProfileRead: a thread's reads of one file held to one version.
#include "profile_cache.h"
#include "vkbplatform.h"

using vkbplatform::CurrentPin;
using vkbplatform::ProfileCache;
using vkbplatform::ProfilePin;

extern "C" {

void WINAPI VkbBeginProfileRead(LPCSTR file) {
    ProfilePin& pin = CurrentPin;
    if (pin.depth++ > 0 || file == nullptr) {
        return;
    }
    try {
        pin.path.assign(file);
        pin.text = ProfileCache::Instance().Get(file);
        pin.active = true;
    } catch (...) {
        // Without a pin the reads check the file each, as outside a scope.
        pin.text.reset();
    }
}

void WINAPI VkbEndProfileRead(void) {
    ProfilePin& pin = CurrentPin;
    if (pin.depth == 0 || --pin.depth > 0) {
        return;
    }
    pin.active = false;
    pin.text.reset();
}

}  // extern "C"
