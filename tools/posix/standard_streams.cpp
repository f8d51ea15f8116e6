// POSIX streams write bytes unchanged already.
#include "tools/standard_streams.h"

void VkbctlUseByteStreams() {}
