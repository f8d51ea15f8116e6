// Descriptor: a file descriptor that the profile functions opened through the file-call
// table, closed through it when the Descriptor goes, also when an exception leaves its owner
// (an allocation that fails throws: a parse, a writer's place in the lock's queue).
#pragma once

#include "platform/profile/file_calls.h"

namespace vkbplatform {

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            Files.close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    // Closes now; false when the close reports an error (a write that did not reach the file).
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || Files.close(fd) == 0;
    }

  private:
    int fd_;
};

}  // namespace vkbplatform
