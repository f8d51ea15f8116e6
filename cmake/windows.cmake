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
# The platform's stdcall names carry their argument size (Name@8); exports and imports are
# matched by the undecorated names in the export table.
set(CMAKE_DLLTOOL ${CMAKE_DLLTOOL} CACHE FILEPATH "dlltool of the cross toolchain")
