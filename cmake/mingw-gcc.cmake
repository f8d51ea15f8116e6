# The part of the GCC cross-builds for Windows that every architecture shares, included by
# cmake/mingw-<processor>.cmake (and by cmake/mingw-clang.cmake, which changes the compilers)
# once it has set CMAKE_SYSTEM_PROCESSOR, VKB_MINGW_PREFIX (the MinGW-w64 triple) and
# VKB_MSVC_TARGET (the MSVC target of the same architecture, for the checks of clients built
# as Microsoft's toolchain builds them: tests/win32/). The -posix compilers are the ones whose
# C++ run time has std::thread and std::mutex (the tests use them).
set(CMAKE_SYSTEM_NAME Windows)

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
