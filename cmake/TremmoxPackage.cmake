# The Debian packages: cpack -G DEB in the build folder, after the build.
# One package per install component, split as Debian splits a library:
#   runtime -> libtremmox-activation0  the component (lib/tremmox/libtmApi.so),
#              the activation library, the HID services module, the udev rule
#   dev     -> libtremmox-dev          headers, .so links, tremmox.pc, the CMake
#              package, the examples
#   tools   -> tremmox-tools           tmxplay, tmreg, tmregsvr, tremmox-seatsim
#   panel   -> tremmox-control-panel   krvControlPanel and tmseat (Qt)
# Registering the component (tmregsvr) stays the user's step, since the
# registry store belongs to the user.
#
# The runtime package is named after the activation library's SONAME, the
# library host programs link (Debian policy 8.1).

set(TREMMOX_PACKAGE_runtime libtremmox-activation0)
set(TREMMOX_PACKAGE_dev libtremmox-dev)
set(TREMMOX_PACKAGE_tools tremmox-tools)
set(TREMMOX_PACKAGE_panel tremmox-control-panel)
set(_tremmox_components runtime dev tools)
if(TARGET krvControlPanel OR TARGET tmseat)
  list(APPEND _tremmox_components panel)
endif()

# Every package carries the copyright file and the changelog in its own
# documentation folder.
foreach(component IN LISTS _tremmox_components)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
                ${CMAKE_BINARY_DIR}/install-files/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TREMMOX_PACKAGE_${component}}
    COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME tremmox)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tremmox developers <developers@tremmox.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
# Debug information stays in the build; the packages carry stripped files.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_tremmox_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Run-time libraries from dpkg-shlibdeps (libc, libstdc++, libudev, libusb,
# TinyXML, Qt); the project's own libraries are found in the build's lib/
# and declared below as dependencies between the packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(_tremmox_same_version "${TREMMOX_PACKAGE_runtime} (= ${TREMMOX_DEBIAN_VERSION})")

foreach(component IN LISTS _tremmox_components)
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${TREMMOX_PACKAGE_${component}})
endforeach()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "vibration seat effects library and HID services\n\
The tmApi component that games load to play vibration effects on the\n\
six-motor Tremmox gaming seat, the activation library host programs link to\n\
create it, the HID services module for real (hidraw) and simulated seats, and\n\
the udev rule that gives the person at the seat access to it.")
# The shlibs file for packages built against the activation library (only
# the runtime package holds shared libraries), and the ldconfig trigger:
# Debian's ldconfig runs once per dpkg run for every package whose triggers
# file asks for it. Our own postinst and postrm keep CPack from writing
# ldconfig calls into maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm
    ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
# udev applies the access rule.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "udev")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${_tremmox_same_version}")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "pkg-config, cmake, g++")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "vibration seat effects library - development files\n\
Headers of the ITremmox interface and the activation call, the link to the\n\
activation library, pkg-config and CMake package files, example effect files\n\
and a minimal host program, for programs that play effects on the Tremmox\n\
gaming seat.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${_tremmox_same_version}")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "vibration seat tools and simulator\n\
tmxplay checks, plays and plots effect files and lists and silences seats;\n\
tmreg reads and edits the registry store; tmregsvr registers the component;\n\
tremmox-seatsim plays virtual seats for development and tests without\n\
hardware.")

set(CPACK_DEBIAN_PANEL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PANEL_PACKAGE_DEPENDS "${_tremmox_same_version}")
set(CPACK_COMPONENT_PANEL_DESCRIPTION
    "vibration seat control panel\n\
krvControlPanel, the seat owner's window for the Tremmox gaming seat (mode,\n\
attenuations, restart, factory defaults, motor test), and tmseat, which does\n\
the same from the command line.")

include(CPack)
