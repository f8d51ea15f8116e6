// Whole files on Windows: read through a file handle, replaced by a temporary file beside the
// target (named after this process, so that two vkbctl processes never share one) moved over
// it in one MoveFileEx. The replacement keeps the replaced file's hidden, system and archive
// attributes; a read-only target is refused by the move itself, as the callers refuse it
// first.
#include "tools/whole_file.h"

#include "tools/win32/system_message.h"
#include "vkbplatform.h"

namespace {

constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A new file beside path with a free name, open for writing; INVALID_HANDLE_VALUE when none
// could be made (the reason is the last error).
HANDLE CreateBeside(const std::string& path, DWORD attributes, std::string& temporary) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = path + ".vkbctl." + std::to_string(GetCurrentProcessId()) + "." +
                    std::to_string(attempt);
        HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = path + ": is a directory";
        return false;
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = path + ": " + SystemMessage(GetLastError());
        return false;
    }
    bytes.clear();
    char chunk[65536];
    DWORD count = 0;
    bool read = true;
    while ((read = ReadFile(file, chunk, sizeof(chunk), &count, nullptr) != FALSE) && count > 0) {
        bytes.append(chunk, count);
    }
    CloseHandle(file);
    if (!read) {
        error = path + ": cannot be read";
    }
    return read;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    DWORD old = GetFileAttributesA(path.c_str());
    DWORD attributes = old == INVALID_FILE_ATTRIBUTES || (old & kKeptAttributes) == 0
                           ? FILE_ATTRIBUTE_NORMAL
                           : (old & kKeptAttributes);
    std::string temporary;
    HANDLE file = CreateBeside(path, attributes, temporary);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot write beside " + path + ": " + SystemMessage(GetLastError());
        return false;
    }
    bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
    DWORD reason = GetLastError();
    written = CloseHandle(file) && written;
    if (!written || !MoveFileExA(temporary.c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot write " + path + ": " + SystemMessage(written ? GetLastError() : reason);
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}
