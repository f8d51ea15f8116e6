# Installation and the Debian package (Linux builds only; the Windows build ships the DLLs
# its own way).
#
# The library's home. vkbcore looks for its transport (libvkbxprt.so), its default profile
# (auvdc.dat) and the plug-ins of its own directory beside its own file, so an install puts
# the three shared objects in a directory of their own, <libdir>/vkbcore, and nothing else
# of the system there. Loading needs no writable directory: a missing default profile reads
# as its defaults, and writes to it fail until an administrator creates it. Clients reach the
# libraries through a run path to that directory, which the CMake package and the pkg-config
# file give them; vkbctl has it built in, relative to its own place.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VKB_INSTALL_HOME ${CMAKE_INSTALL_LIBDIR}/vkbcore)
set(VKB_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vkbcore)
set(VKB_INSTALL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VKB_SOVERSION 0)

foreach(target IN ITEMS vkbcore vkbplatform vkbxprt)
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}.0
                                               SOVERSION ${VKB_SOVERSION})
endforeach()
set_target_properties(vkbplatform PROPERTIES EXPORT_NAME platform)

# The in-tree targets name the source tree's include/; installed clients get the prefix's
# include/ and write #include <vkbcore/vkbcore.h>.
foreach(target IN ITEMS vkbcore vkbplatform)
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES
                 $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                 $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

install(TARGETS vkbcore vkbplatform EXPORT vkbcoreTargets
        LIBRARY DESTINATION ${VKB_INSTALL_HOME} COMPONENT runtime)
# The library loads its transport by the unversioned name, so that link goes with the
# runtime too.
install(TARGETS vkbxprt LIBRARY DESTINATION ${VKB_INSTALL_HOME} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/include/vkbcore.h ${PROJECT_SOURCE_DIR}/include/vkbplatform.h
              ${PROJECT_SOURCE_DIR}/include/vkbscramble.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vkbcore COMPONENT development)

install(EXPORT vkbcoreTargets NAMESPACE vkbcore:: DESTINATION ${VKB_INSTALL_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vkbcoreConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vkbcoreConfig.cmake
                              INSTALL_DESTINATION ${VKB_INSTALL_CMAKE_DIR}
                              PATH_VARS VKB_INSTALL_HOME)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vkbcoreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vkbcoreConfig.cmake
              ${PROJECT_BINARY_DIR}/vkbcoreConfigVersion.cmake
        DESTINATION ${VKB_INSTALL_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from the file's own place, so an install moved to another
# prefix (or unpacked into a scratch root) still describes itself.
file(RELATIVE_PATH VKB_PC_TO_PREFIX /${VKB_INSTALL_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" VKB_PC_TO_PREFIX "${VKB_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vkbcore.pc.in ${PROJECT_BINARY_DIR}/vkbcore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vkbcore.pc DESTINATION ${VKB_INSTALL_PKGCONFIG_DIR}
        COMPONENT development)

# Programs installed in bindir reach the home by a run path relative to themselves.
file(RELATIVE_PATH VKB_BIN_TO_HOME /${CMAKE_INSTALL_BINDIR} /${VKB_INSTALL_HOME})
set(VKB_INSTALL_PROGRAM_RPATH "\$ORIGIN/${VKB_BIN_TO_HOME}")
if(TARGET vkbctl)
    set_target_properties(vkbctl PROPERTIES INSTALL_RPATH ${VKB_INSTALL_PROGRAM_RPATH})
    install(TARGETS vkbctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    get_property(VKB_MAN_PAGE TARGET vkbctl PROPERTY VKB_MAN_PAGE)
    install(FILES ${VKB_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endif()

# One Debian package with everything: the runtime, the headers and package files, vkbctl and
# its manual page. Its dependencies are computed from the shared objects.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vkbcore)
set(CPACK_PACKAGE_VENDOR "vkbcore developers")
set(CPACK_PACKAGE_CONTACT "vkbcore developers <vkbcore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Core service library of the printer input/output stack, with vkbctl")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libvkbcore needs libvkbplatform from the same package, found in the package's own home.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-Linux/usr/${VKB_INSTALL_HOME})
include(CPack)
