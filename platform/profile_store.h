// Replacing a profile file atomically, one writer at a time across threads and processes.
#pragma once

#include <functional>
#include <string>

#include "profile_text.h"

namespace vkbplatform {

// Makes the file's new text from its current parse: returns false to leave the file as it
// is, or true with the new text in *next.
using ProfileEdit = std::function<bool(const ProfileText& current, std::string* next)>;

// Applies the edit to the file at path (a missing file counts as empty) while holding the
// exclusive lock on the companion file "<name>.lock" beside the file (symbolic links
// followed to the file they end in), and puts the result in place with one rename of a new
// file from the same directory, written and synced first. The new file keeps the old one's
// permission bits (and owner, where the caller may set it). Fails, leaving the file as it
// was, for a read-only file (no write permission bit), a file the caller may not write, a
// lock not had within the bound, or any failing file operation.
bool UpdateProfileFile(const char* path, const ProfileEdit& edit);

}  // namespace vkbplatform
