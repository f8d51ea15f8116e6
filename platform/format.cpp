// The platform's formatted print, over the C library's.
#include <stdarg.h>
#include <stdio.h>

#include "vkbplatform.h"

namespace {

// The platform's own limit on wsprintfA's output, the terminating zero included.
constexpr int kPlatformOutputLimit = 1024;

__attribute__((format(printf, 3, 0))) int FormatCut(LPSTR buffer, int size, LPCSTR format,
                                                    va_list arguments) {
    if (buffer == nullptr || size < 1) {
        return 0;
    }
    int wanted = vsnprintf(buffer, static_cast<size_t>(size), format, arguments);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return wanted < size ? wanted : size - 1;
}

}  // namespace

extern "C" {

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int placed = FormatCut(buffer, kPlatformOutputLimit, format, arguments);
    va_end(arguments);
    return placed;
}
}  // extern "C"
