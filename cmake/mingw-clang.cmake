# The part of the clang cross-builds for Windows that every architecture shares, included by
# cmake/mingw-<processor>-clang.cmake once it has set what cmake/mingw-gcc.cmake expects
# (CMAKE_SYSTEM_PROCESSOR, VKB_MINGW_PREFIX, VKB_MSVC_TARGET): clang and LLVM's linker over
# MinGW-w64's headers and run times (presets win32-release and win64-release), the same target
# and libraries as the GCC build, but the debug information is CodeView, written by the linker
# into a .pdb beside each DLL and program, which Windows debuggers read (GCC writes only DWARF,
# which they do not).
# The GCC build's settings (the target's tools and where its libraries are), with clang for
# the compilers.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-gcc.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${CMAKE_SYSTEM_PROCESSOR}-w64-windows-gnu)
set(CMAKE_CXX_COMPILER_TARGET ${CMAKE_SYSTEM_PROCESSOR}-w64-windows-gnu)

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
