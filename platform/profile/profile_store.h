// Replacing a profile file atomically, one writer at a time across threads and processes.
#pragma once

#include <functional>
#include <string>

#include "platform/profile/profile_text.h"

namespace vkbplatform {

// Makes the file's new text from its current parse: returns false to leave the file as it
// is, or true with the new text in *next.
using ProfileEdit = std::function<bool(const ProfileText& current, std::string* next)>;

// Applies the edit to the file at path (a missing file counts as empty) while holding the
// ProfileLock on the companion file "<name>.lock" beside the file (symbolic links followed
// to the file they end in), and puts the result in place with one rename of the temporary
// file ".<name>.vkbtmp" from the same directory, written and synced first. A name too long
// for either companion name keeps its first part and gets a hash of the whole in place of
// the rest, so that every file that can be read can be written. The temporary is made only
// under the lock, so one found there is a dead writer's and is replaced. The new file keeps
// the old one's permission bits (and owner, where the caller may set it).
//
// Fails, leaving the file as it was and no temporary behind, for anything but a regular
// file, a read-only file (no write permission bit), a file the caller may not write, a
// symbolic link on the way that another user put in a sticky directory that everyone may
// write (followed only where it belongs to the writer or to the directory's owner, as the
// system follows such links), a lock not had within VKB_PROFILE_LOCK_WAIT (vkbplatform.h),
// or any failing file operation before the rename. After the rename only the directory's
// sync is left, whose failure cannot undo the write.
bool UpdateProfileFile(const char* path, const ProfileEdit& edit);

// The companion names of a file name, each within the file system's name limit.
std::string ProfileLockName(const std::string& name);
std::string ProfileTemporaryName(const std::string& name);

}  // namespace vkbplatform
