// VkbBeginProfileRead and VkbEndProfileRead: a thread's reads of one file held to one version.
#include <string.h>

#include "platform/profile/profile_cache.h"
#include "vkbplatform.h"

using vkbplatform::CurrentPin;
using vkbplatform::ProfileCache;
using vkbplatform::ProfilePin;
using vkbplatform::ProfileWatch;
using vkbplatform::ThisThreadsPin;

extern "C" {

uint64_t WINAPI VkbBeginProfileRead(LPCSTR file) {
    ProfilePin* const current = CurrentPin != nullptr ? CurrentPin : ThisThreadsPin();
    if (current == nullptr) {
        return 0;
    }
    ProfilePin& pin = *current;
    if (pin.depth++ > 0 || file == nullptr) {
        // Nested: the outer scope's version, if it is of this file.
        return file != nullptr && pin.Holds(file) && pin.text ? pin.text->Serial() : 0;
    }
    const uint64_t generation = ProfileWatch::Instance().Current();
    if (generation != 0 && pin.validIn == generation && strcmp(pin.path.c_str(), file) == 0) {
        pin.pointer = file;
        pin.active = true;  // nothing watched has changed since the parse was found valid
        return pin.text ? pin.text->Serial() : 0;
    }
    try {
        pin.validIn = 0;
        pin.pointer = file;
        pin.path.assign(file);
        pin.text = ProfileCache::Instance().Get(file, generation, &pin.validIn);
        pin.active = true;
    } catch (...) {
        // Without a pin the reads check the file each, as outside a scope.
        pin.text.reset();
        pin.validIn = 0;
        return 0;
    }
    return pin.text ? pin.text->Serial() : 0;
}

void WINAPI VkbEndProfileRead(void) {
    ProfilePin* const current = CurrentPin;
    if (current == nullptr) {
        return;
    }
    ProfilePin& pin = *current;
    if (pin.depth == 0 || --pin.depth > 0) {
        return;
    }
    pin.active = false;  // the parse stays for the next scope, to be checked first
}

}  // extern "C"
