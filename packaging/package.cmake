# The Debian package: cpack -G DEB in the build folder. Its library dependencies come
# from dpkg-shlibdeps; the binaries are stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bexol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The bexol developers")
set(CPACK_PACKAGE_CONTACT "The bexol developers <maintainers@bexol.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "applies for an online shop's free trials")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese text needs a CJK font; the package works without one, only unreadably.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
# The synopsis is the summary above; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "bexol collects the open free-trial activities of the chosen categories of an
online shop, removes those that the filter words and limits exclude, marks the
ones already applied for and applies for the rest, one request every seven
seconds.

The package holds the window (bexol), the console runner (bexol-cli) with
systemd user units for a daily pass or the continuous loop of a profile, and
bexol-demo-shop, a local stand-in for the shop used for trying it out.")
include(CPack)
