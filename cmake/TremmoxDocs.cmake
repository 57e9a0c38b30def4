# Manual pages, bash completions, the panel's AppStream metadata and the
# per-package copyright and changelog files.
#
# Manual pages are written once, in scdoc (docs/man/NAME.1.scd), and built
# here into gzip-compressed roff pages; tests/man compares each page's options
# with the program's --help.

find_program(TREMMOX_SCDOC scdoc)
find_program(TREMMOX_GZIP gzip REQUIRED)
if(NOT TREMMOX_SCDOC)
  message(FATAL_ERROR "scdoc builds the manual pages: install the Debian package scdoc "
                      "(scripts/setup.sh does)")
endif()

set(TREMMOX_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(TREMMOX_TOOL_PAGES tmxplay tmreg tmregsvr tremmox-seatsim)
set(TREMMOX_PANEL_PAGES tmseat krvControlPanel)
set(_tremmox_pages)
foreach(page IN LISTS TREMMOX_TOOL_PAGES TREMMOX_PANEL_PAGES)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${page}.1.scd)
  set(roff ${TREMMOX_MAN_DIR}/${page}.1)
  add_custom_command(OUTPUT ${roff} ${roff}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TREMMOX_MAN_DIR}
    COMMAND ${TREMMOX_SCDOC} < ${source} > ${roff}
    COMMAND ${TREMMOX_GZIP} -9nc ${roff} > ${roff}.gz
    DEPENDS ${source}
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND _tremmox_pages ${roff} ${roff}.gz)
endforeach()
add_custom_target(tremmox_man_pages ALL DEPENDS ${_tremmox_pages})

list(TRANSFORM TREMMOX_TOOL_PAGES PREPEND ${TREMMOX_MAN_DIR}/ OUTPUT_VARIABLE _tool_pages)
list(TRANSFORM _tool_pages APPEND .1.gz)
install(FILES ${_tool_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
if(TARGET krvControlPanel)
  set(_panel_page_names ${TREMMOX_PANEL_PAGES})
else()
  set(_panel_page_names tmseat)
endif()
list(TRANSFORM _panel_page_names PREPEND ${TREMMOX_MAN_DIR}/ OUTPUT_VARIABLE _panel_pages)
list(TRANSFORM _panel_pages APPEND .1.gz)
install(FILES ${_panel_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT panel)

# Bash completions, found by bash-completion under the command's name.
set(TREMMOX_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/tmxplay
              ${CMAKE_SOURCE_DIR}/packaging/completions/tmreg
              ${CMAKE_SOURCE_DIR}/packaging/completions/tremmox-seatsim
  DESTINATION ${TREMMOX_COMPLETIONS_DIR} COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completions/tmseat
  DESTINATION ${TREMMOX_COMPLETIONS_DIR} COMPONENT panel)

# The panel's AppStream metadata, under the same reverse-DNS identifier as
# its desktop entry (TREMMOX_DESKTOP_ID, set before the panel is added).
if(TARGET krvControlPanel)
  string(TIMESTAMP TREMMOX_RELEASE_DATE "%Y-%m-%d" UTC)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/appstream/metainfo.xml.in
    ${CMAKE_BINARY_DIR}/install-files/${TREMMOX_DESKTOP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/install-files/${TREMMOX_DESKTOP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT panel)
endif()

# Each package's copyright file and changelog, in the folder named after the
# package (Debian policy 12.5 and 12.7). The packages are native: they are
# made here, from the project's own tree, so their version is the project's
# with no Debian revision, and the changelog is changelog.gz.
set(TREMMOX_DEBIAN_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
  ${CMAKE_BINARY_DIR}/install-files/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/install-files/changelog.gz
  COMMAND ${TREMMOX_GZIP} -9nc ${CMAKE_BINARY_DIR}/install-files/changelog
          > ${CMAKE_BINARY_DIR}/install-files/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
  VERBATIM)
add_custom_target(tremmox_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/install-files/changelog.gz)
