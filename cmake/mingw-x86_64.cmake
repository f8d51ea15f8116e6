# Cross-build for 64-bit Windows (x86-64) with Debian's MinGW-w64 toolchain, from the same
# sources as the 32-bit build: the LLP64 model (long and DWORD 32-bit, pointers and handles
# 64-bit) and one calling convention.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VKB_MINGW_PREFIX x86_64-w64-mingw32)
set(VKB_MSVC_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-gcc.cmake)
