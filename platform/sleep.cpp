// Sleep over nanosleep, resumed after signals so that the thread sleeps its whole time.
#include <errno.h>
#include <sched.h>
#include <time.h>

#include "vkbplatform.h"

extern "C" {

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    constexpr DWORD kInfinite = 0xFFFFFFFF;
    struct timespec remaining;
    do {
        remaining.tv_sec = milliseconds == kInfinite ? 0x7FFFFFFF : milliseconds / 1000;
        remaining.tv_nsec =
            milliseconds == kInfinite ? 0 : static_cast<long>(milliseconds % 1000) * 1000000L;
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        }
    } while (milliseconds == kInfinite);
}

}  // extern "C"
