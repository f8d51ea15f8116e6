// Whole files on POSIX: read through a stream, replaced by a temporary file of mkstemp's
// that keeps the replaced file's mode.
#include "tools/whole_file.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        error = path + ": " + strerror(errno);
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        error = path + ": is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    return true;
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    std::string temporary = path + ".vkbctl.XXXXXX";
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = "cannot write beside " + path + ": " + strerror(errno);
        return false;
    }
    // A new file gets the usual mode for new files, a replaced one keeps its own.
    struct stat status;
    mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor,
           stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : (0666 & ~mask));
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error = "cannot write " + path + ": " + strerror(errno);
            close(descriptor);
            unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(count);
    }
    bool flushed = fsync(descriptor) == 0;
    flushed = close(descriptor) == 0 && flushed;
    if (!flushed || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
