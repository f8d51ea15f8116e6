// What the profile verbs need of the system's files, each platform's own
// (tools/posix/whole_file.cpp, tools/win32/whole_file.cpp): a profile file read whole in one
// open, why a write would be refused, and a whole file replaced so that a reader sees the old
// bytes or the new ones, never a mix. Every message starts with the path it concerns.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <string_view>

// The largest profile file the verbs read whole; a larger one is refused, not read.
constexpr size_t VKBCTL_PROFILE_FILE_LIMIT = size_t{64} << 20;

struct WholeFile {
    enum class State { Read, Missing, Refused };
    State state = State::Missing;
    std::string bytes;  // Read: the whole file
    std::string error;  // Missing, Refused: "PATH: why"
};

// The file's bytes from one open: a regular file only (a symbolic link is followed), which
// is examined before it is opened and opened without waiting (a FIFO, a device or a
// directory is refused at once, never read), and read up to VKBCTL_PROFILE_FILE_LIMIT.
WholeFile ReadWholeFile(const std::string& path);

// Why a write to path would be refused: the file it names (symbolic links followed to their
// end, as every write follows them) exists and is no regular file, or may not be written by
// this user, or its directory may not be written (a write puts a new file beside the old
// one and renames it over it), or the file system is read-only; or path is a symbolic link
// that leads to no file (vkbctl makes no file through a link, although the platform's
// writes would). Nothing when none holds.
std::optional<std::string> WriteRefusal(const std::string& path);

// The file whose bytes a replace was made from, as they were read.
struct WholeFileSource {
    std::string path;
    std::string_view bytes;
};

// Writes bytes to a new file beside the one path names (symbolic links followed to their
// end, which need not exist yet: a link stays a link) that then replaces it in one rename.
// A replaced file's permission bits (and, for a privileged user, its owner) are kept; a new
// file gets the usual mode for new files. false, with error set and no file changed, on
// failure.
//
// On POSIX the replace is made under the writers' lock of the file, as the platform's writes
// make theirs (vkbcore-profile(5)), waiting for another writer at most VKB_PROFILE_LOCK_WAIT
// (a failure when it is not had by then), so that neither undoes the other's write; and
// where source is the file being replaced, a change that another writer made to it after
// source was read is not undone either: the replace fails. Windows' profile writes share no
// lock with another program, and source is not looked at there.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes,
                      const WholeFileSource& source, std::string& error);

// What --help says of the writers' lock, a sentence or two ending in a blank; empty where
// there is none.
std::string WritersLockText();
