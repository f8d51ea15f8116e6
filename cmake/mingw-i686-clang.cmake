# Cross-build for 32-bit Windows with clang and LLVM's linker over MinGW-w64's headers and
# run times (preset win32-release): the same target and libraries as cmake/mingw-i686.cmake,
# but the debug information is CodeView, written by the linker into a .pdb beside each DLL and
# program, which Windows debuggers read (GCC writes only DWARF, which they do not).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VKB_MINGW_PREFIX i686-w64-mingw32)
set(VKB_MSVC_TARGET i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-w64-windows-gnu)
set(CMAKE_CXX_COMPILER_TARGET i686-w64-windows-gnu)
set(CMAKE_RC_COMPILER ${VKB_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${VKB_MINGW_PREFIX}-dlltool)

# clang finds MinGW's GCC (its C++ library, its run time, crtbegin.o) under a version
# directory of lib/gcc/<triple>/, which it must read as a number; Debian names GCC's two
# there 12-posix and 12-win32. A sysroot of the build's own links the posix one (the one whose
# C++ library has std::thread, as the -posix compilers of the GCC build use) under its plain
# version, and the target's headers and libraries under the triple.
file(GLOB VKB_GCC_POSIX_DIRS LIST_DIRECTORIES true /usr/lib/gcc/${VKB_MINGW_PREFIX}/*-posix)
list(GET VKB_GCC_POSIX_DIRS 0 VKB_GCC_POSIX_DIR)
get_filename_component(VKB_GCC_VERSION ${VKB_GCC_POSIX_DIR} NAME)
string(REGEX REPLACE "-posix$" "" VKB_GCC_VERSION ${VKB_GCC_VERSION})
set(VKB_CLANG_SYSROOT ${CMAKE_BINARY_DIR}/mingw-sysroot)
file(MAKE_DIRECTORY ${VKB_CLANG_SYSROOT}/lib/gcc/${VKB_MINGW_PREFIX})
file(CREATE_LINK ${VKB_GCC_POSIX_DIR}
     ${VKB_CLANG_SYSROOT}/lib/gcc/${VKB_MINGW_PREFIX}/${VKB_GCC_VERSION} SYMBOLIC)
file(CREATE_LINK /usr/${VKB_MINGW_PREFIX} ${VKB_CLANG_SYSROOT}/${VKB_MINGW_PREFIX} SYMBOLIC)
set(CMAKE_SYSROOT ${VKB_CLANG_SYSROOT})

# CodeView from the compiler, a .pdb from the linker (named after its DLL or program); the
# POSIX threads run time that MinGW's C++ library needs, which the GCC -posix drivers add
# by themselves. MinGW's GCC built that C++ library with emulated thread-local storage (its
# std::call_once state is reached through __emutls_v.* objects), so clang's code reaches
# thread-local variables the same way. CMake hands the compile flags to the links too, where
# -gcodeview has nothing to do (-Qunused-arguments: no warning for that).
set(CMAKE_C_FLAGS_INIT "-gcodeview -femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "-gcodeview -femulated-tls")
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -pthread -Wl,--pdb= -Qunused-arguments")
endforeach()
set(VKB_WINDOWS_LINKER lld)

set(CMAKE_FIND_ROOT_PATH /usr/${VKB_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs built here run under Wine on the build machine (cmake/windows.cmake).
