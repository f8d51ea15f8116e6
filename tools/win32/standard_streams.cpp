// The C run time's streams start in text mode, which writes "\n" as "\r\n": binary mode keeps
// every byte as vkbctl wrote it.
#include "tools/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void VkbctlUseByteStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
