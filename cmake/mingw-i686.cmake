# Cross-build for 32-bit Windows with Debian's MinGW-w64 toolchain. The -posix compilers are
# the ones whose C++ run time has std::thread and std::mutex (the tests use them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VKB_MINGW_PREFIX i686-w64-mingw32)
# The MSVC target of the same architecture, for the checks of clients built as Microsoft's
# toolchain builds them (tests/win32/).
set(VKB_MSVC_TARGET i686-pc-windows-msvc)
set(CMAKE_C_COMPILER ${VKB_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VKB_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VKB_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${VKB_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${VKB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs built here run under Wine on the build machine (cmake/windows.cmake).
