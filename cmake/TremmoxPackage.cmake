# The Debian package: cpack -G DEB in the build folder, after the build.
# It holds everything `cmake --install` puts under /usr; registering the
# component (tmregsvr) is the user's step, since the registry store belongs
# to the user.
set(CPACK_PACKAGE_NAME tremmox)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tremmox vibration seat: effects library, HID services, seat simulator and tools")
set(CPACK_PACKAGE_DESCRIPTION
    "The tmApi component that games load to play vibration effects on the six-motor\n\
Tremmox gaming seat, the HID services module for real (hidraw) and simulated\n\
seats, the seat simulator tremmox-seatsim, the tools tmxplay, tmreg and\n\
tmregsvr, headers, pkg-config and CMake files for host programs, and the udev\n\
rule that gives the person at the seat access to it.")
set(CPACK_PACKAGE_CONTACT "Tremmox developers <tremmox@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Debug information stays in the build; the package carries stripped files.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time libraries from dpkg-shlibdeps (libc, libstdc++, libudev, libusb,
# TinyXML, Qt); the package's own libraries are found in the build's lib/.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
# udev applies the access rule; pkg-config and CMake read the build files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkg-config, cmake, g++")
# The shared libraries' shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# After installing, udev applies the access rule to a seat already plugged in.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
