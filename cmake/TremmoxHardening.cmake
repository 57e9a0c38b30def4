# The distribution's hardening flags for optimised builds, the ones the
# Debian packages are made from: dpkg-buildflags with every hardening
# feature on (fortified functions, stack protector, read-only relocations,
# immediate binding, stack clash protection). Optimisation and debug
# information stay as the build type sets them; sanitizer and fuzzing builds
# (Debug, or TREMMOX_BUILD_FUZZ) keep their own flags.
set(_tremmox_hardening_default OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT TREMMOX_BUILD_FUZZ)
  set(_tremmox_hardening_default ON)
endif()
option(TREMMOX_HARDENING "Build with dpkg-buildflags' hardening flags" ${_tremmox_hardening_default})

if(TREMMOX_HARDENING)
  find_program(TREMMOX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # name: CPPFLAGS, CXXFLAGS or LDFLAGS; the flags in *out as a list,
  # without -O and -g options and without the path mapping that only serves
  # reproducible package builds.
  function(_tremmox_buildflags name out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all"
              ${TREMMOX_DPKG_BUILDFLAGS} --get ${name}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  _tremmox_buildflags(CPPFLAGS _cppflags)
  _tremmox_buildflags(CXXFLAGS _cxxflags)
  _tremmox_buildflags(LDFLAGS _ldflags)
  # The C and C++ flags are the same set; the project's C is a handful of
  # test helpers.
  add_compile_options(${_cppflags} ${_cxxflags})
  add_link_options(${_ldflags})
  message(STATUS "Hardening flags: ${_cppflags} ${_cxxflags} ${_ldflags}")
endif()
