# Installation and the zip on Windows (the Linux install and package: cmake/install.cmake).
# The layout is the one Windows developers expect of a library:
#   bin/       vkbcore.dll, vkbxprt.dll (the transport, which the library loads from its own
#              directory), vkbctl.exe, and the .pdb of each where the build writes them
#   lib/       vkbcore.lib (Microsoft's linker), libvkbcore.dll.a (MinGW's), vkbcore.def
#              (every export's decorated name and ordinal, for import libraries of a client's
#              own, such as one that binds by ordinal)
#   include/vkbcore/   the public headers (#include <vkbcore/vkbcore.h>)
#   lib/cmake/vkbcore/ the CMake package: vkbcore::vkbcore names the DLL and the import
#              library of the client's toolchain
#   README.md
# cpack -G ZIP in the build directory packs it as vkbcore-<version>-windows-<processor>.zip.
include(CMakePackageConfigHelpers)

set(VKB_INSTALL_CMAKE_DIR lib/cmake/vkbcore)
install(TARGETS vkbcore RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(TARGETS vkbxprt vkbctl RUNTIME DESTINATION bin)
foreach(target IN ITEMS vkbcore vkbxprt vkbctl)
    # lld writes a .pdb beside the binary (win32-release, win64-release); GCC writes none.
    install(FILES $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb
            DESTINATION bin OPTIONAL)
endforeach()
install(FILES $<TARGET_PROPERTY:vkbcore,VKB_MSVC_IMPORT_LIBRARY>
              $<TARGET_PROPERTY:vkbcore,VKB_IMPORT_DEF> DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/include/vkbcore.h ${PROJECT_SOURCE_DIR}/include/vkbplatform.h
              ${PROJECT_SOURCE_DIR}/include/vkbscramble.h DESTINATION include/vkbcore)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vkbcoreConfig-windows.cmake.in
                              ${PROJECT_BINARY_DIR}/vkbcoreConfig.cmake
                              INSTALL_DESTINATION ${VKB_INSTALL_CMAKE_DIR})
# The version file also refuses a client of the other pointer size.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vkbcoreConfigVersion.cmake
                                 VERSION ${VKB_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vkbcoreConfig.cmake
              ${PROJECT_BINARY_DIR}/vkbcoreConfigVersion.cmake
        DESTINATION ${VKB_INSTALL_CMAKE_DIR})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vkbcore)
set(CPACK_PACKAGE_VENDOR "vkbcore developers")
set(CPACK_PACKAGE_VERSION ${VKB_VERSION})
set(CPACK_PACKAGE_FILE_NAME vkbcore-${VKB_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
include(CPack)
