// IsBadWritePtr from /proc/self/maps: the range is checked against the writable mappings
// without touching a byte of it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>

#include "vkbplatform.h"

namespace {

std::string ReadMemoryMap() {
    std::string content;
    int file = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return content;
    }
    char buffer[16384];
    ssize_t got;
    while ((got = read(file, buffer, sizeof(buffer))) > 0) {
        content.append(buffer, static_cast<size_t>(got));
    }
    close(file);
    return content;
}

// Whether [begin, end) lies wholly in writable mappings. The map lists mappings in address
// order, so the range is covered from its start onwards, one mapping after the next.
bool RangeIsWritable(UINT_PTR begin, UINT_PTR end) {
    std::string map = ReadMemoryMap();
    UINT_PTR covered = begin;
    size_t position = 0;
    while (position < map.size() && covered < end) {
        size_t lineEnd = map.find('\n', position);
        if (lineEnd == std::string::npos) {
            lineEnd = map.size();
        }
        // "start-end perms offset dev inode path"
        const char* line = map.c_str() + position;
        char* rest = nullptr;
        UINT_PTR start = strtoull(line, &rest, 16);
        UINT_PTR stop = (*rest == '-') ? strtoull(rest + 1, &rest, 16) : 0;
        bool writable = *rest == ' ' && rest[1] != '\0' && rest[2] == 'w';
        position = lineEnd + 1;
        if (stop <= covered) {
            continue;
        }
        if (start > covered || !writable) {
            return false;
        }
        covered = stop;
    }
    return covered >= end;
}

}  // namespace

extern "C" {

BOOL WINAPI IsBadWritePtr(LPVOID pointer, UINT_PTR size) {
    if (pointer == nullptr) {
        return TRUE;
    }
    if (size == 0) {
        return FALSE;
    }
    auto begin = reinterpret_cast<UINT_PTR>(pointer);
    if (begin + size < begin) {
        return TRUE;
    }
    try {
        return !RangeIsWritable(begin, begin + size);
    } catch (const std::bad_alloc&) {
        return TRUE;  // no memory to read the map into: nothing can be vouched for
    }
}

}  // extern "C"
