# The build for the real platform: 32-bit Windows (cmake/mingw-i686.cmake with GCC,
# cmake/mingw-i686-clang.cmake with clang and lld) and 64-bit Windows on x86-64
# (cmake/mingw-x86_64.cmake, cmake/mingw-x86_64-clang.cmake), from the same sources.
#
# vkbplatform stands for the system libraries here: vkbplatform.h is only the SDK header, and
# the stand-in and its own tests are not built. Every program and module links the compiler's
# run time statically, so that what the build makes depends on system DLLs alone (the C run
# time included, as the toolchain provides it) and needs none of the toolchain's DLLs.
add_library(vkbplatform INTERFACE)
target_include_directories(vkbplatform INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(vkbplatform INTERFACE user32 kernel32 advapi32 ws2_32)

add_link_options(-static)

# The POSIX threads calls of that run time, answered in each shipped DLL itself with the
# platform's own locks and TLS indexes (core/win32/run_time_threads.cpp says why), so that the
# toolchain's POSIX threads library is not linked into them; the test programs, which use
# std::thread, and the library's objects that vkbinternaltests links, keep the toolchain's.
set(VKB_RUN_TIME_THREADS ${PROJECT_SOURCE_DIR}/core/win32/run_time_threads.cpp)

# What the PE headers claim, on both architectures: the DLLs and programs need Windows Vista
# (6.0): the DLLs' answers to the run time's threads calls use its slim locks and condition
# variables (core/win32/run_time_threads.cpp), and the programs' statically linked POSIX threads
# run time imports GetTickCount64.
add_link_options("LINKER:--major-os-version,6,--minor-os-version,0"
                 "LINKER:--major-subsystem-version,6,--minor-subsystem-version,0")

# The file name a target's binary gets, and that name without its extension (known when the
# target is defined, unlike $<TARGET_FILE_NAME>, which only the build knows).
function(vkb_binary_file_name target out_file out_base)
    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    get_target_property(suffix ${target} SUFFIX)
    if(NOT suffix AND type STREQUAL "EXECUTABLE")
        set(suffix ${CMAKE_EXECUTABLE_SUFFIX})
    elseif(NOT suffix)
        set(suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
    endif()
    set(${out_file} ${name}${suffix} PARENT_SCOPE)
    set(${out_base} ${name} PARENT_SCOPE)
endfunction()

# What every DLL and program that ships (vkbcore.dll, vkbxprt.dll, vkbctl.exe) has: a version
# resource (file and product version from the project's, the description given, the original
# file name the target's) and the project's version as the PE header's image version. With
# GNU ld the image version comes from the target's VERSION, which CMake writes for DLLs only
# (on a program the property renames the file, so a GCC-built vkbctl.exe's stays 0.0); lld
# takes it as its Microsoft-style option. A build linked by lld (win32-release, win64-release)
# records the .pdb by its file name alone, as a debugger finds it beside the binary, and leaves
# out the DWARF that the statically linked GCC run time brings, which no Windows debugger reads.
enable_language(RC)
find_program(VKB_LLVM_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14)
function(vkb_shipped_binary target description)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(VKB_RC_FILE_TYPE VFT_APP)
    else()
        set(VKB_RC_FILE_TYPE VFT_DLL)
    endif()
    vkb_binary_file_name(${target} VKB_RC_FILE_NAME VKB_RC_INTERNAL_NAME)
    set(VKB_RC_DESCRIPTION "${description}")
    string(REPLACE "." "," VKB_RC_VERSION_COMMAS "${VKB_VERSION}.0")
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(VKB_RC_FILE_FLAGS VS_FF_DEBUG)
    else()
        set(VKB_RC_FILE_FLAGS 0)
    endif()
    set(path ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${path} @ONLY)
    target_sources(${target} PRIVATE ${path})
    set(image_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    if(VKB_WINDOWS_LINKER STREQUAL "lld")
        target_link_options(${target} PRIVATE "LINKER:-Xlink=-version:${image_version}"
                            "LINKER:-Xlink=-pdbaltpath:%_PDB%")
        if(NOT VKB_LLVM_OBJCOPY)
            message(FATAL_ERROR "llvm-objcopy is needed to leave DWARF out of ${target}")
        endif()
        add_custom_command(TARGET ${target} POST_BUILD
                           COMMAND ${VKB_LLVM_OBJCOPY} --strip-debug $<TARGET_FILE:${target}>
                           VERBATIM)
    elseif(NOT type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES VERSION ${image_version})
    endif()
endfunction()
# Built on another system, the test programs run under Wine, in a prefix of the build's own
# (made on first use by scripts/wine-prefix.sh). The wrapper is what CTest and GoogleTest's
# test discovery start.
if(CMAKE_CROSSCOMPILING)
    set(VKB_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of this build's programs")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(VKB_WINE_ARCH win64)
    else()
        set(VKB_WINE_ARCH win32)
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# On 32-bit Windows the platform's stdcall names carry their argument size (Name@8); exports
# and imports are matched by the undecorated names in the export table. On x86-64 there is one
# calling convention and no decoration: the module-definition files and import libraries carry
# the plain names. MinGW's dlltool makes the import library for MinGW's linker, LLVM's the one
# for Microsoft's (cmake/exports.cmake).
set(CMAKE_DLLTOOL ${CMAKE_DLLTOOL} CACHE FILEPATH "dlltool of the cross toolchain")
find_program(VKB_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VKB_STDCALL_DECORATED FALSE)
    set(VKB_LLVM_DLLTOOL_MACHINE i386:x86-64)
else()
    set(VKB_STDCALL_DECORATED TRUE)
    set(VKB_LLVM_DLLTOOL_MACHINE i386)
endif()
