# `cpack -G DEB` in the build folder makes sondrix_<version>_<arch>.deb from what
# cmake/Install.cmake installs, and python3-sondrix_<version>_<arch>.deb from the Python
# package's component (python/CMakeLists.txt) when it is built; tools/setup.sh package runs it
# with Debian's build flags.
set(CPACK_PACKAGE_NAME sondrix)
set(CPACK_PACKAGE_VENDOR "The Sondrix developers")
set(CPACK_PACKAGE_CONTACT "${SONDRIX_MAINTAINER}")
# Each package's description starts with its own summary line: CPack would put the one summary
# of the project before both.
set(sondrix_package_summary "convert TGM-3M station data into ODV spreadsheet files")
# Debian wants the lines of the long description no longer than 80 characters.
set(sondrix_package_description
    "Sondrix converts oceanographic station data from the fixed-column TGM-3M
text format into the tab-separated ODV spreadsheet format that Ocean Data
View imports. It reads both TGM-3M layouts: layout 511, written as a
42-column sheet, and layout 31 with depth, temperature and salinity, written
as a 14-column sheet. Values are copied byte for byte; a wrong record stops
the conversion and names its line.

The package holds the desktop program sondrix and the command-line converter
sondrix-convert, which runs the same conversion for scripts and whole cruises
of files.")
set(CPACK_PACKAGE_DESCRIPTION "${sondrix_package_description}")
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

if(TARGET _sondrix)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Unspecified python)
  # What every install() without a component of its own installs: the programs' package.
  set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME sondrix)
  set(CPACK_COMPONENT_UNSPECIFIED_DESCRIPTION
      "${sondrix_package_summary}\n${sondrix_package_description}")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-sondrix)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
      "TGM-3M station files read into xarray and pandas
The Python 3 module sondrix reads oceanographic station data in the
fixed-column TGM-3M text format (layouts 511 and 31) with the engine of the
Sondrix converter. It registers an xarray backend, so that
xarray.open_dataset opens a station file as the CF profiles that its NetCDF
conversion holds, lazily, and gives a file as a pandas DataFrame of one row
per level, the problems of a file, and conversions to the ODV spreadsheet
and to NetCDF.")
  # The compiled part is built for this interpreter's version; numpy takes the arrays.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${SONDRIX_PYTHON_VERSION}), python3 (<< ${SONDRIX_PYTHON_NEXT_VERSION}), python3-numpy")
  # xarray and pandas only suggested: what they recommend pulls in compilers and -dev packages,
  # and whoever opens a file with xarray has it.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS
      "python3-xarray, python3-pandas, python3-matplotlib, sondrix")
  # The modules' byte code made on installation and removed before the files go.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/python/debian/postinst ${PROJECT_SOURCE_DIR}/python/debian/prerm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
else()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${sondrix_package_summary}")
endif()

include(CPack)
