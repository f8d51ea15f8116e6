// Whole files on Windows: a name that is a directory is refused by its attributes, and
// anything opened that is not a file on disk (a device such as CON or COM1, a pipe) by its
// type, before a byte of it is read. A file is replaced by a temporary file beside the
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

WholeFile ReadWholeFile(const std::string& path) {
    auto refused = [&](const std::string& why) {
        return WholeFile{WholeFile::State::Refused, "", path + ": " + why};
    };
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return refused("is a directory");
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return {WholeFile::State::Missing, "", path + ": no such file"};
        }
        return refused("cannot be read: " + SystemMessage(code));
    }
    // A device (CON, COM1, NUL) or a pipe is refused before a byte of it is read.
    WholeFile read{WholeFile::State::Read, "", ""};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        read = refused("is not a regular file (a device or a pipe)");
    }
    // One byte past the limit tells a file at the limit from a larger one.
    char chunk[65536];
    while (read.state == WholeFile::State::Read) {
        DWORD count = 0;
        if (!ReadFile(file, chunk, sizeof(chunk), &count, nullptr)) {
            read = refused("cannot be read: " + SystemMessage(GetLastError()));
        } else if (count == 0) {
            break;
        } else if (read.bytes.size() + count > VKBCTL_PROFILE_FILE_LIMIT) {
            read = refused("is larger than " + std::to_string(VKBCTL_PROFILE_FILE_LIMIT >> 20) +
                           " MiB, more than a profile file holds; not read");
        } else {
            read.bytes.append(chunk, count);
        }
    }
    CloseHandle(file);
    return read;
}

// Whether the file can be opened for writing, and a new file made beside it (by making one).
std::optional<std::string> WriteRefusal(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            return path + ": is a directory";
        }
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return path + ": the file may not be written: " + SystemMessage(GetLastError());
        }
        const bool disk = GetFileType(file) == FILE_TYPE_DISK;
        CloseHandle(file);
        if (!disk) {
            return path + ": is not a regular file (a device or a pipe)";
        }
    }
    std::string temporary;
    HANDLE beside = CreateBeside(path, FILE_ATTRIBUTE_NORMAL, temporary);
    if (beside == INVALID_HANDLE_VALUE) {
        return path + ": its directory may not be written: " + SystemMessage(GetLastError());
    }
    CloseHandle(beside);
    DeleteFileA(temporary.c_str());
    return std::nullopt;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, const WholeFileSource&,
                      std::string& error) {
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

// The platform's profile writes share no lock with another program.
std::string WritersLockText() {
    return "";
}
