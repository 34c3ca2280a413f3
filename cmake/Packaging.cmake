# The desktop launcher, the AppStream metadata and the Debian package (cd build && cpack -G DEB).
if(NOT KV_BUILD_APP)
    return()
endif()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/kvterm-desktop DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/kvterm.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/org.kvterm.kvterm.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/org.kvterm.kvterm.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvterm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kvterm")
set(CPACK_PACKAGE_CONTACT "kvterm developers <kvterm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Data terminal for MAP27 trunked and SUP conventional radios")
set(CPACK_PACKAGE_DESCRIPTION "kvterm joins a PC to a KV4600-family mobile radio over a serial cable, sends data calls
through it and decodes every message the radio reports. kvradio, an emulated radio on a
pseudo-terminal, comes with it, and kvcli, the same terminal without windows for scripted
radio tests.")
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
