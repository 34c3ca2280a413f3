# The desktop launcher, the AppStream metadata and the Debian package (cd build && cpack -G DEB).
if(NOT KV_BUILD_APP)
    return()
endif()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/kvterm-desktop DESTINATION ${CMAKE_INSTALL_BINDIR})
kv_manpage(${PROJECT_SOURCE_DIR}/data/man/kvterm-desktop.1)

# Who answers for the package: a placeholder until the package is published.
set(KV_PACKAGE_MAINTAINER "kvterm developers <kvterm@example.org>" CACHE STRING
    "Maintainer of the Debian package and contact in its copyright file")
# Debian's copyright file (machine-readable) and the changelog of a native package.
configure_file(${PROJECT_SOURCE_DIR}/data/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog @ONLY)
find_program(KV_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
    COMMAND ${KV_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog > ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/kvterm.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/org.kvterm.kvterm.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.kvterm.kvterm.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvterm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kvterm")
set(CPACK_PACKAGE_CONTACT "${KV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Data terminal for MAP27 trunked and SUP conventional radios")
set(CPACK_PACKAGE_DESCRIPTION "kvterm joins a PC to a KV4600-family mobile radio over a serial
cable, sends data calls through it and decodes every message the radio
reports. kvradio, an emulated radio on a pseudo-terminal, comes with it, and
kvdecode, which reads a recorded session as text, and kvcli, the same
terminal without windows for scripted radio tests.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)          # kvterm_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for Nimbus Sans (URW base35); DejaVu is the fallback.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Builds the package from the finished tree and runs what it holds.
find_program(KV_DPKG_DEB dpkg-deb)
find_program(KV_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(KV_APPSTREAMCLI appstreamcli)
find_program(KV_DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(KV_XVFB_RUN xvfb-run)
if(KV_BUILD_TESTS AND NOT KV_SANITIZE AND KV_DPKG_DEB AND KV_DPKG_SHLIBDEPS AND KV_APPSTREAMCLI
   AND KV_DESKTOP_FILE_VALIDATE AND KV_XVFB_RUN)
    add_test(NAME Package.DebianPackage
        COMMAND ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(Package.DebianPackage PROPERTIES TIMEOUT 300 LABELS package)
endif()
