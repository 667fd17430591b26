# What `cmake --install` puts on a system besides the two programs (installed beside their
# targets): the desktop entry, metainfo and icons under one reverse-DNS id, manual pages, bash
# completion and the documents.
set(SONDRIX_APP_ID org.sondrix.Sondrix)
set(SONDRIX_MAINTAINER "The Sondrix developers <developers@sondrix.org>"
    CACHE STRING "Maintainer named in the package and its changelog")
set(SONDRIX_MAN_PAGES AUTO
    CACHE STRING "Make the manual pages with help2man: ON, OFF or AUTO (when help2man is found)")
set_property(CACHE SONDRIX_MAN_PAGES PROPERTY STRINGS ON OFF AUTO)

set(sondrix_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(sondrix_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/sondrix)

if(TARGET sondrix)
  install(FILES ${sondrix_packaging}/${SONDRIX_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${sondrix_packaging}/${SONDRIX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The station files' type, which the desktop entry's MimeType= names: a file manager then
  # offers the program for them.
  install(FILES ${sondrix_packaging}/${SONDRIX_APP_ID}.mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${SONDRIX_APP_ID}.xml)

  # The asset script writes assets/icons/sondrix-<size>.png from the program's own icon; until it
  # has, the 32x32 icon the window uses stands in.
  file(GLOB sondrix_icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icons/sondrix-*.png)
  set(sondrix_has_32 FALSE)
  foreach(icon IN LISTS sondrix_icons)
    if(NOT icon MATCHES "/sondrix-([0-9]+)\\.png$")
      continue()
    endif()
    set(size ${CMAKE_MATCH_1})
    if(size EQUAL 32)
      set(sondrix_has_32 TRUE)
    endif()
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${SONDRIX_APP_ID}.png)
  endforeach()
  if(NOT sondrix_has_32)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/sondrix.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME ${SONDRIX_APP_ID}.png)
  endif()
  if(EXISTS ${PROJECT_SOURCE_DIR}/assets/icons/sondrix.svg)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/sondrix.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${SONDRIX_APP_ID}.svg)
  endif()
endif()

if(TARGET sondrix-convert)
  install(FILES ${sondrix_packaging}/sondrix-convert.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sondrix-convert)
endif()

# The pages are made from the built programs' --help and --version, so they cannot drift from them.
if(SONDRIX_MAN_PAGES STREQUAL "ON")
  find_program(SONDRIX_HELP2MAN help2man REQUIRED)
elseif(SONDRIX_MAN_PAGES STREQUAL "AUTO")
  find_program(SONDRIX_HELP2MAN help2man)
endif()
if(SONDRIX_HELP2MAN AND NOT SONDRIX_MAN_PAGES STREQUAL "OFF")
  foreach(program IN ITEMS sondrix sondrix-convert)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    set(include ${sondrix_packaging}/${program}.h2m)
    add_custom_command(
      OUTPUT ${page}.gz
      # The manual is English, whatever the language of the one who builds it.
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 LANGUAGE=
              ${SONDRIX_HELP2MAN} --no-info --section=1 --include=${include} --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${include}
      COMMENT "Making the manual page of ${program}"
      VERBATIM)
    add_custom_target(${program}-man ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
elseif(NOT SONDRIX_MAN_PAGES STREQUAL "OFF")
  message(STATUS "help2man not found: no manual pages")
endif()

# Debian's place for the licence is the machine-readable copyright file; it is made from LICENSE
# so the two cannot differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE sondrix_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" sondrix_copyright "${sondrix_license}")
set(sondrix_copyright ${CMAKE_MATCH_1})
string(FIND "${sondrix_license}" "Permission" sondrix_grant)
string(SUBSTRING "${sondrix_license}" ${sondrix_grant} -1 sondrix_license)
string(STRIP "${sondrix_license}" sondrix_license)
string(REGEX REPLACE "\n\n" "\n.\n" sondrix_license "${sondrix_license}")
string(REPLACE "\n" "\n " sondrix_license "${sondrix_license}")
configure_file(${sondrix_packaging}/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)

# The change log in Debian's form, from CHANGELOG.md.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/doc/changelog.gz
  COMMAND sh ${sondrix_packaging}/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          ${SONDRIX_MAINTAINER} ${PROJECT_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${sondrix_packaging}/debian-changelog.sh
  COMMENT "Making the Debian change log"
  VERBATIM)
add_custom_target(sondrix-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/doc/copyright
              ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${sondrix_docdir})
