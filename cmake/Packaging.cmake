# `cpack -G DEB` in the build folder makes sondrix_<version>_<arch>.deb from what
# cmake/Install.cmake installs; tools/setup.sh package runs it with Debian's build flags.
set(CPACK_PACKAGE_NAME sondrix)
set(CPACK_PACKAGE_VENDOR "The Sondrix developers")
set(CPACK_PACKAGE_CONTACT "${SONDRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert TGM-3M station data into ODV spreadsheet files")
# Debian wants the lines of the long description no longer than 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Sondrix converts oceanographic station data from the fixed-column TGM-3M
text format into the tab-separated ODV spreadsheet format that Ocean Data
View imports. It reads both TGM-3M layouts: layout 511, written as a
42-column sheet, and layout 31 with depth, temperature and salinity, written
as a 14-column sheet. Values are copied byte for byte; a wrong record stops
the conversion and names its line.

The package holds the desktop program sondrix and the command-line converter
sondrix-convert, which runs the same conversion for scripts and whole cruises
of files.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://sondrix.org/)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install's own folders are world-readable whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONDRIX_MAINTAINER}")
# The runtime libraries the binaries link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (a tab bar's scroll buttons, the file dialogs) in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
