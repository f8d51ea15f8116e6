// VkbCountLiveObjects: what the stand-in holds right now, for tests that check that nothing
// was left behind.
#include "platform/messages/live_objects.h"

#include "platform/messages/message_queue.h"

using vkbplatform::ExistingQueue;
using vkbplatform::LiveQueueCount;
using vkbplatform::LiveTimerCount;
using vkbplatform::LiveWindowCount;
using vkbplatform::OpenHandleCount;

extern "C" void WINAPI VkbCountLiveObjects(VKB_LIVE_OBJECTS* counts) {
    if (counts == nullptr) {
        return;
    }
    counts->windows = static_cast<DWORD>(LiveWindowCount());
    counts->queues = static_cast<DWORD>(LiveQueueCount());
    counts->callerQueue = ExistingQueue() != nullptr ? 1 : 0;
    counts->timers = static_cast<DWORD>(LiveTimerCount());
    counts->handles = static_cast<DWORD>(OpenHandleCount());
}
