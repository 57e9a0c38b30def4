/* The 16-byte identifier of classes, interfaces and device classes, in a
 * form both C and C++ compile: the C++ component declarations (com.h) and
 * the C ABI of the HID services module share this one definition. */
#ifndef TREMMOX_GUID_H
#define TREMMOX_GUID_H

#include <stdint.h>

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

#endif /* TREMMOX_GUID_H */
