// The counts behind VkbCountLiveObjects, each taken under the lock of its own table. Each
// count is a snapshot: other threads may change it right afterwards.
#pragma once

#include <stddef.h>

namespace vkbplatform {

size_t LiveWindowCount();  // windows not yet destroyed (window_table.cpp)
size_t LiveQueueCount();   // queues of threads that have not ended (message_queue.cpp)
size_t LiveTimerCount();   // thread timers not yet killed, those of ended threads too (timer.cpp)
size_t OpenHandleCount();  // handles of events and threads not yet closed (handle_table.cpp)

}  // namespace vkbplatform
