# Run at install time (install(SCRIPT) from cmake/install.cmake): what names the prefix that
# the files are installed to, which only the install knows (a build configured for one prefix
# is installed to another by --prefix, and the Debian package is made by an install to /usr).
# Set before it runs: VKB_VERSION, VKB_LIBDIR, VKB_INCLUDEDIR, VKB_HOME (the library's
# directory), VKB_PKGCONFIG_DIR, VKB_MANDIR (relative to the prefix), VKB_SOURCE_DIR and
# VKB_STAGE (a directory of the build's own for the files made here).
#
# - the pkg-config file, with the paths of the prefix written out whole and normalised, as
#   pkg-config users expect them (they end up in compile lines and in run paths);
# - the manual pages of the file formats, which name the library's directory;
# - the default profile and the registry file beside the library as symbolic links into the
#   configuration directory vkbcore/ of the prefix (/etc for /usr, prefix/etc elsewhere,
#   reached by a relative link so that the prefix can move), where an administrator writes
#   them: nothing under the library's directory (under /usr, nothing at all) is written.
#
# The package is made with CPACK_SET_DESTDIR, so CMAKE_INSTALL_PREFIX is the prefix the files
# are for, here as in a plain install, and file(INSTALL) puts them under DESTDIR.
cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
cmake_path(APPEND prefix "${VKB_HOME}" OUTPUT_VARIABLE homedir)
if(prefix STREQUAL "/usr")
    set(configdir /etc/vkbcore)
    set(configlink /etc/vkbcore)
else()
    cmake_path(APPEND prefix etc vkbcore OUTPUT_VARIABLE configdir)
    cmake_path(RELATIVE_PATH configdir BASE_DIRECTORY "${homedir}" OUTPUT_VARIABLE configlink)
endif()

file(MAKE_DIRECTORY "${VKB_STAGE}/man5" "${VKB_STAGE}/home" "${VKB_STAGE}/config/vkbcore")
set(VKB_HOME_DIR "${homedir}")  # for the manual pages
set(VKB_CONFIG_DIR "${configdir}")
configure_file("${VKB_SOURCE_DIR}/cmake/vkbcore.pc.in" "${VKB_STAGE}/vkbcore.pc" @ONLY)
foreach(page IN ITEMS vkbcore-profile.5 vkbcore-registry.5)
    configure_file("${VKB_SOURCE_DIR}/man/${page}" "${VKB_STAGE}/man5/${page}" @ONLY)
endforeach()
foreach(name IN ITEMS auvdc.dat registry.reg)
    file(REMOVE "${VKB_STAGE}/home/${name}")
    file(CREATE_LINK "${configlink}/${name}" "${VKB_STAGE}/home/${name}" SYMBOLIC)
endforeach()

file(INSTALL "${VKB_STAGE}/vkbcore.pc" DESTINATION "${prefix}/${VKB_PKGCONFIG_DIR}")
file(INSTALL "${VKB_STAGE}/man5/vkbcore-profile.5" "${VKB_STAGE}/man5/vkbcore-registry.5"
     DESTINATION "${prefix}/${VKB_MANDIR}/man5")
file(INSTALL "${VKB_STAGE}/home/auvdc.dat" "${VKB_STAGE}/home/registry.reg"
     DESTINATION "${homedir}")
cmake_path(GET configdir PARENT_PATH configparent)
file(INSTALL "${VKB_STAGE}/config/vkbcore" DESTINATION "${configparent}" TYPE DIRECTORY)
