# CPack settings of the Debian package of the host program; the top
# CMakeLists.txt includes this after its install rules, which set
# GRIMTOK_VERSION and GRIMTOK_MAINTAINER.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grimtok)
set(CPACK_PACKAGE_VERSION ${GRIMTOK_VERSION})
set(CPACK_PACKAGE_CONTACT ${GRIMTOK_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "removes the dead echo areas of a FidoNet node")
set(CPACK_PACKAGE_DESCRIPTION [=[
Grimtok finds the echo areas of a FidoNet node whose message base has been
silent for longer than a configured number of days. For each it writes
netmail to the subscribed links (an AreaFix request that unsubscribes the
node, and a notice to the link's system operator), and after a grace period
erases the area's message base and removes its definition from the
configuration of the Ventrix echo processor. It runs unattended, once a day,
in the node's directory, and keeps a log. grimtok-report shows beforehand
what the run of any day would do, exactly, and how the node's echo areas
stand, without changing a file.
]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
configure_file(${PROJECT_SOURCE_DIR}/cmake/strip_sections.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/strip_sections.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/packaging/strip_sections.cmake)
include(CPack)
