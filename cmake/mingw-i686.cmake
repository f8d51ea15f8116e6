# Cross-build for 32-bit Windows with Debian's MinGW-w64 toolchain (the reference build).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VKB_MINGW_PREFIX i686-w64-mingw32)
set(VKB_MSVC_TARGET i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-gcc.cmake)
