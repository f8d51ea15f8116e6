// The end of the profile watch's queue, at the end of the program or of this library.
#include <unistd.h>

#include "platform/profile/profile_watch.h"
#include "platform/thread_end.h"

namespace vkbplatform {

void ProfileWatch::EndAtExit() {
    ProfileWatch& watch = Instance();
    std::lock_guard<std::mutex> hold(watch.mutex_);
    // The generation ends first, so that a reader that still finds the old descriptor (or
    // its number reused by another file) trusts no entry checked before.
    watch.generation_.fetch_add(1, std::memory_order_acq_rel);
    for (std::atomic<int>* descriptor : {&watch.ready_, &watch.fd_}) {
        int fd = descriptor->exchange(-1, std::memory_order_acq_rel);
        if (fd >= 0) {
            close(fd);
        }
    }
    watch.ForgetPaths();
}

namespace {

// Made at load, before anything that reads profiles can register a clean-up of its own, so
// that its destructor runs after theirs. The thread that ends the program (or unloads this
// library) lets its read pin go here too: no thread end comes for it.
struct ProfileWatchEnd {
    ~ProfileWatchEnd() {
        EndProfilePin();
        ProfileWatch::EndAtExit();
    }
} End;

}  // namespace

}  // namespace vkbplatform
