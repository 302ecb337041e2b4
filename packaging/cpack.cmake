# `cpack` in a build folder makes miravel_<version>_amd64.deb of what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miravel)
set(CPACK_PACKAGE_VENDOR Miravel)
set(CPACK_PACKAGE_CONTACT "Miravel <support@miravel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Internet connection speed test")
set(CPACK_PACKAGE_DESCRIPTION
    "Measures download, upload, ping, jitter and the latency under load from this computer,\n"
    "in a window and on the command line (miravel-cli), and keeps every result.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries the programs link, as the distribution names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl, libsecret and GIO are loaded when first needed, so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-core, libcurl4, libsecret-1-0, libglib2.0-0")
include(CPack)
