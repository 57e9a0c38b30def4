/* What identifies a Tremmox seat, in one place for every program that looks
 * for one: the HID services module, the library, the control panel, the
 * simulator and the tools, in C or C++. The udev rule that gives the person
 * at the seat access to it is generated from TMSEAT_FOR_EACH_ID at build
 * time. */
#ifndef TREMMOX_SEAT_IDS_H
#define TREMMOX_SEAT_IDS_H

#include <stdint.h>

/* The USB vendor and product pairs of the seats the library drives, one
 * X(vendor, product) per line, each written as 0x and four hexadecimal
 * digits (the udev rule's generator reads them so, in this order). */
#define TMSEAT_FOR_EACH_ID(X) \
  X(0x231D, 0x2002)           \
  X(0x231D, 0x2001)           \
  X(0x16C0, 0x0613)           \
  X(0x16C0, 0x0125)

/* The one pair the control panel links. */
#define TMSEAT_PANEL_VENDOR 0x231D
#define TMSEAT_PANEL_PRODUCT 0x2002

/* Output report lengths that carry a frame, report identifier included: a
 * longer report does not fit the 9-byte frame buffers, a shorter one holds
 * no zone after the identifier, so nothing could ever be played on it. */
#define TMSEAT_MAX_OUTPUT_REPORT_LENGTH 9
#define TMSEAT_MIN_OUTPUT_REPORT_LENGTH 2

/* Firmware version (bcdDevice) of the seats whose parameter block has the
 * short layout (14 bytes, short header, no USB channel). */
#define TMSEAT_SHORT_LAYOUT_FIRMWARE 0x0222

/* 1 when vendor and product are one of the pairs above, else 0. */
static inline int TmSeat_IsSupported(uint16_t vendor, uint16_t product) {
#define TMSEAT_MATCH(v, p) \
  if (vendor == (v) && product == (p)) return 1;
  TMSEAT_FOR_EACH_ID(TMSEAT_MATCH)
#undef TMSEAT_MATCH
  return 0;
}

#endif /* TREMMOX_SEAT_IDS_H */
