# Installation and the Debian package (Linux builds only; the Windows build ships the DLLs
# its own way).
#
# The library's home. vkbcore looks for its transport (libvkbxprt.so), its default profile
# (auvdc.dat) and the plug-ins of its own directory beside its own file, and the stand-in for
# the platform's services its registry file (registry.reg), so an install puts the three
# shared objects in a directory of their own, <libdir>/vkbcore. Nothing there is written: the
# default profile and the registry file are symbolic links into <prefix's etc>/vkbcore (/etc
# for /usr), where an administrator makes them; until then the default profile reads as its
# defaults and the registry is empty. Clients reach the libraries through a run path to the
# home, which the CMake package and the pkg-config file give them; vkbctl has it built in,
# relative to its own place.
#
# On a multiarch system (Debian's) the library directory is the multiarch one for every
# prefix, as Debian's packages have it; GNUInstallDirs chooses it for /usr alone, and the
# package must not depend on the prefix a build was configured for.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE)
    set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
        CACHE PATH "Object code libraries (lib/<multiarch>)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VKB_INSTALL_HOME ${CMAKE_INSTALL_LIBDIR}/vkbcore)
set(VKB_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vkbcore)
set(VKB_INSTALL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(VKB_SOVERSION 0)

foreach(target IN ITEMS vkbcore vkbplatform vkbxprt)
    set_target_properties(${target} PROPERTIES VERSION ${VKB_VERSION}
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

# What names the prefix (the pkg-config file, the format pages, the links into etc) is made
# at install time, for the prefix installed to: cmake/install_paths.cmake.
install(CODE "set(VKB_VERSION \"${VKB_VERSION}\")
set(VKB_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
set(VKB_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(VKB_HOME \"${VKB_INSTALL_HOME}\")
set(VKB_PKGCONFIG_DIR \"${VKB_INSTALL_PKGCONFIG_DIR}\")
set(VKB_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
set(VKB_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
set(VKB_STAGE \"${PROJECT_BINARY_DIR}/install-paths\")"
        COMPONENT runtime)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_paths.cmake COMPONENT runtime)

# The example, with its expected output and the valgrind suppressions that a program of the
# library's needs, where Debian keeps examples; its opening comment has the build line.
install(FILES ${PROJECT_SOURCE_DIR}/examples/port_monitor.c
              ${PROJECT_SOURCE_DIR}/examples/port_monitor.expected
              ${PROJECT_SOURCE_DIR}/examples/valgrind.supp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/valgrind_check.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)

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
set(CPACK_PACKAGE_VERSION ${VKB_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package's install is made to /usr under DESTDIR, so that the install-time paths above
# are those of /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
# The administrator's files in /etc/vkbcore go on purge.
configure_file(${CMAKE_CURRENT_LIST_DIR}/postrm.in ${PROJECT_BINARY_DIR}/debian/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libvkbcore needs libvkbplatform from the same package, found in the package's own home.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-Linux/usr/${VKB_INSTALL_HOME})
include(CPack)
