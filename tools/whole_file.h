// Whole-file access for the verbs that handle a file's bytes (dump, check, scramble,
// unscramble). Reads fail with a message; the write goes to a new file beside the target that
// then replaces it in one rename, so a reader sees the old bytes or the new ones, never a mix.
// What differs by platform is in tools/posix/whole_file.cpp and tools/win32/whole_file.cpp.
#pragma once

#include <string>
#include <string_view>

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& error);
