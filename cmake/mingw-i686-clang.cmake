# Cross-build for 32-bit Windows with clang and lld over MinGW-w64 (preset win32-release).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VKB_MINGW_PREFIX i686-w64-mingw32)
set(VKB_MSVC_TARGET i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-clang.cmake)
