# Writes the udev rule from the seat identifiers:
#   cmake -DIDS=seat_ids.h -DTEMPLATE=70-tremmox.rules.in -DOUT=70-tremmox.rules -P generate_rule.cmake
# One line per X(0xVVVV, 0xPPPP) of TMSEAT_FOR_EACH_ID, in the header's order,
# in place of @TREMMOX_UDEV_SEAT_LINES@. The file is rewritten only when its
# content changes.
file(READ "${IDS}" ids)
string(REGEX MATCH "#define TMSEAT_FOR_EACH_ID\\(X\\)([^\n]*\\\\\n)*[^\n]*" list "${ids}")
string(REGEX MATCHALL "X\\(0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f], *0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]\\)"
       pairs "${list}")
if(NOT pairs)
  message(FATAL_ERROR "${IDS}: no X(0xVVVV, 0xPPPP) in TMSEAT_FOR_EACH_ID")
endif()
set(TREMMOX_UDEV_SEAT_LINES "")
foreach(pair IN LISTS pairs)
  string(REGEX REPLACE "X\\(0x(....), *0x(....)\\)" "\\1:\\2" id "${pair}")
  string(TOUPPER "${id}" id)
  string(APPEND TREMMOX_UDEV_SEAT_LINES
         "SUBSYSTEM==\"hidraw\", KERNELS==\"0003:${id}.*\", TAG+=\"uaccess\"\n")
endforeach()
# configure_file ends the template's last line itself.
string(REGEX REPLACE "\n$" "" TREMMOX_UDEV_SEAT_LINES "${TREMMOX_UDEV_SEAT_LINES}")
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
