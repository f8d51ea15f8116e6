# The build for the real platform (32-bit Windows, see cmake/mingw-i686.cmake).
#
# vkbplatform stands for the system libraries here: vkbplatform.h is only the SDK header, and
# the stand-in and its own tests are not built. Every program and module links the compiler's
# run time statically, so that what the build makes depends on system DLLs alone (the C run
# time included, as the toolchain provides it) and needs none of the toolchain's DLLs.
add_library(vkbplatform INTERFACE)
target_include_directories(vkbplatform INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(vkbplatform INTERFACE user32 kernel32 advapi32 ws2_32)

add_link_options(-static)
# Built on another system, the test programs run under Wine, in a prefix of the build's own
# (made on first use by scripts/wine-prefix.sh). The wrapper is what CTest and GoogleTest's
# test discovery start.
if(CMAKE_CROSSCOMPILING)
    set(VKB_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of this build's programs")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                   @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                   GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# The platform's stdcall names carry their argument size (Name@8); exports and imports are
# matched by the undecorated names in the export table.
set(CMAKE_DLLTOOL ${CMAKE_DLLTOOL} CACHE FILEPATH "dlltool of the cross toolchain")
