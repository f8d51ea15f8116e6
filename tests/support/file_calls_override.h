// FileCallsOverride: replaces entries of the stand-in's table of file system calls for one
// test and puts the originals back when it goes. Only for tests in which no other thread
// uses profile files meanwhile.
#pragma once

#include "platform/profile/file_calls.h"

class FileCallsOverride {
  public:
    FileCallsOverride() = default;
    ~FileCallsOverride() { vkbplatform::Files = vkbplatform::FileCallsOriginal(); }
    FileCallsOverride(const FileCallsOverride&) = delete;
    FileCallsOverride& operator=(const FileCallsOverride&) = delete;

    vkbplatform::FileCalls& Calls() { return vkbplatform::Files; }
};
