# Cross-build for 64-bit Windows (x86-64) with clang and lld over MinGW-w64 (preset
# win64-release).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VKB_MINGW_PREFIX x86_64-w64-mingw32)
set(VKB_MSVC_TARGET x86_64-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-clang.cmake)
