// vkbctl writes the same bytes on every platform: a line ends in "\n", and `profile dump`
// gives a file's bytes as they are. What that takes differs by platform
// (tools/posix/standard_streams.cpp, tools/win32/standard_streams.cpp).
#pragma once

// Puts stdout and stderr in the mode that writes bytes unchanged; called once, first thing.
void VkbctlUseByteStreams();
