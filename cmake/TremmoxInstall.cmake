# Install layout (CMAKE_INSTALL_PREFIX, /usr/local by default):
#   bin/                          tmreg, tmregsvr, tmxplay, tremmox-seatsim, tmseat,
#                                 krvControlPanel (with its desktop entry and icon)
#   lib/libtremmox-activation.so* the activation call host programs link
#   lib/libtremmox-hid.so*        the HID services module, loaded by name
#   lib/tremmox/libtmApi.so*      the component: registered, never linked
#   include/tremmox/              public headers
#   lib/<arch>/pkgconfig/tremmox.pc, lib/cmake/Tremmox/  (pkg-config, find_package)
#   lib/udev/rules.d/70-tremmox.rules             access for the person at the seat
#   share/tremmox/examples/       example effects and the host example's source
#   share/doc/tremmox/            README and the simulator's guide
#   share/man/man1/, share/bash-completion/completions/, share/metainfo/
#                                 (cmake/TremmoxDocs.cmake)
#
# Each file belongs to one install component, one Debian package each
# (cmake/TremmoxPackage.cmake): runtime, dev, tools, panel.
#
# Installed files find each other relative to their own folder ($ORIGIN), so
# the tree may be installed under any prefix, moved, or packaged; no RUNPATH
# into the build tree remains in an installed file.

set(TREMMOX_TMAPI_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tremmox)
set(TREMMOX_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tremmox)
set(TREMMOX_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Folder of the udev rule, relative to the prefix (udev reads /usr/lib, /usr/local/lib and /etc)")

# RUNPATHs from each installed folder to the library folder.
file(RELATIVE_PATH _tremmox_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH _tremmox_tmapi_to_lib ${CMAKE_INSTALL_FULL_LIBDIR}/tremmox
     ${CMAKE_INSTALL_FULL_LIBDIR})
string(REGEX REPLACE "/$" "" _tremmox_tmapi_to_lib "${_tremmox_tmapi_to_lib}")
set(_tremmox_bin_rpath "$ORIGIN/${_tremmox_bin_to_lib}")
set(_tremmox_tmapi_rpath "$ORIGIN/${_tremmox_tmapi_to_lib}")

# Programs. tmxplay and the control panel's two programs link
# libtremmox-activation and load libtremmox-hid.so by name: both are found in
# ../lib. The others link none of the project's shared libraries and carry no
# RUNPATH. The panel's programs install themselves from controlpanel/.
set_target_properties(tmxplay tmseat PROPERTIES INSTALL_RPATH "${_tremmox_bin_rpath}")
if(TARGET krvControlPanel)
  set_target_properties(krvControlPanel PROPERTIES INSTALL_RPATH "${_tremmox_bin_rpath}")
endif()
install(TARGETS tmreg tmregsvr tmxplay tremmox-seatsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT tools)

# libtmApi.so loads libtremmox-hid.so by name (dlopen): its RUNPATH leads
# from lib/tremmox/ to lib/, where the module lies.
set_target_properties(tmApi PROPERTIES INSTALL_RPATH "${_tremmox_tmapi_rpath}")
# The component is registered by the path of its unversioned name, so that
# link stays with it.
install(TARGETS tmApi LIBRARY DESTINATION ${TREMMOX_TMAPI_INSTALL_DIR} COMPONENT runtime)

# Programs load the HID services module by its SONAME (libtremmox-hid.so.0);
# the unversioned link is a development file like the activation library's.
install(TARGETS tremmox-hid LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT runtime NAMELINK_COMPONENT dev)

# The activation library and the public headers, as the imported targets
# Tremmox::activation and Tremmox::headers.
set_target_properties(tremmox-activation PROPERTIES EXPORT_NAME activation)
set_target_properties(tremmox_headers PROPERTIES EXPORT_NAME headers)
install(TARGETS tremmox-activation tremmox_headers EXPORT TremmoxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/tremmox DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev)

install(EXPORT TremmoxTargets NAMESPACE Tremmox:: DESTINATION ${TREMMOX_CMAKE_INSTALL_DIR}
  COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TremmoxConfig.cmake.in
  ${CMAKE_BINARY_DIR}/TremmoxConfig.cmake
  INSTALL_DESTINATION ${TREMMOX_CMAKE_INSTALL_DIR}
  PATH_VARS TREMMOX_TMAPI_INSTALL_DIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TremmoxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TremmoxConfig.cmake ${CMAKE_BINARY_DIR}/TremmoxConfigVersion.cmake
  DESTINATION ${TREMMOX_CMAKE_INSTALL_DIR} COMPONENT dev)

# pkg-config: written when installing, for the prefix actually installed to
# (cmake --install --prefix, or /usr in the Debian package).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}"
   OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "tremmox.pc: CMAKE_INSTALL_BINDIR, CMAKE_INSTALL_LIBDIR and "
                      "CMAKE_INSTALL_INCLUDEDIR must be relative to the prefix")
endif()
install(CODE "
  set(TREMMOX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/cmake/tremmox.pc.in\"
                 \"${CMAKE_BINARY_DIR}/install-files/tremmox.pc\" @ONLY)
" COMPONENT dev)
# In the architecture's own folder (lib/x86_64-linux-gnu/pkgconfig), which
# pkg-config searches under /usr and /usr/local alike, so that a cross
# build's pkg-config finds it only for this architecture.
set(TREMMOX_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TREMMOX_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/pkgconfig)
endif()
install(FILES ${CMAKE_BINARY_DIR}/install-files/tremmox.pc
  DESTINATION ${TREMMOX_PKGCONFIG_INSTALL_DIR} COMPONENT dev)

install(FILES ${TREMMOX_UDEV_RULE}
  DESTINATION ${TREMMOX_UDEV_RULES_DIR} COMPONENT runtime)

# Examples and documents.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/effects/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tremmox/examples/effects COMPONENT dev
  FILES_MATCHING PATTERN "*.xml" PATTERN "*.svg" PATTERN "README.md"
  PATTERN "tests" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/examples/host/host_example.cpp
              ${CMAKE_SOURCE_DIR}/examples/host/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/tremmox/examples/host COMPONENT dev)
# The README is named by the tools' messages (no seat, not registered) as
# share/doc/tremmox/README.md beside their bin/ folder.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES ${CMAKE_SOURCE_DIR}/seatsim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME tremmox-seatsim.md COMPONENT tools)
