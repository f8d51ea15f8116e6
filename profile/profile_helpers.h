// Helpers shared by the profile exports.
#pragma once

#include <stdint.h>

#include "vkbplatform.h"

// A built section or key name: at most 63 characters and the terminating zero.
constexpr int SRVC_BUILT_NAME_SIZE = 64;

// base directly followed by number as "%02d" (3 gives 03, 123 gives 123, -5 gives -5), cut
// to 63 characters. Returns name.
LPCSTR SrvcBuildName(char (&name)[SRVC_BUILT_NAME_SIZE], LPCSTR base, INT number);

// The argument test of the private writes and the block read: not null, not empty.
bool SrvcIsGivenText(LPCSTR text);

// Clears the read-only attribute of an existing file, keeping every other attribute, and
// only when it is set. Failures are ignored: the write that follows reports its own.
void SrvcClearReadOnly(LPCSTR file);

// Holds the calling thread's reads of one file to one version of it for the scope's life:
// the marker test and the lookup that follows it agree, and cost one check of the file.
class SrvcProfileReadScope {
  public:
    explicit SrvcProfileReadScope(LPCSTR file) : version_(VkbBeginProfileRead(file)) {}
    ~SrvcProfileReadScope() { VkbEndProfileRead(); }
    SrvcProfileReadScope(const SrvcProfileReadScope&) = delete;
    SrvcProfileReadScope& operator=(const SrvcProfileReadScope&) = delete;

    // The number of the version read, never given to another version; 0 when unknown.
    uint64_t Version() const { return version_; }

  private:
    uint64_t version_;
};
