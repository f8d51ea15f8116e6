// TimerIndex: the running thread timers of the process by id, for SetTimer, KillTimer and the
// check at dispatch: a hash table whose chains are threaded through the timers
// (ThreadTimer::nextById). Ids come from one counter, so the live timers mostly have a
// bucket each. The index refers to the timers and owns none. Not synchronised: used under
// the timer directory's mutex.
#pragma once

#include "common/chained_hash.h"
#include "platform/messages/timer_heap.h"

namespace vkbplatform {

using TimerIndex = ChainedHash<ThreadTimer, &ThreadTimer::id, &ThreadTimer::nextById>;

}  // namespace vkbplatform
