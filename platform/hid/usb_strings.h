// Device strings of a USB device, read as USB string descriptors through
// libusb. Real seats carry their serial number in strings 5 and 6.
#ifndef TREMMOX_PLATFORM_HID_USB_STRINGS_H
#define TREMMOX_PLATFORM_HID_USB_STRINGS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tremmox::hid {

// Decodes one string descriptor (bLength, bDescriptorType 3, UTF-16LE code
// units) of which `size` bytes were received. Returns 0 and the text, or
// EIO when the bytes are not a string descriptor (wrong type, bLength past
// what was received or odd); *text is untouched then.
int DecodeStringDescriptor(const uint8_t* data, size_t size, std::u16string* text);

// Reads string `index` of the USB device at (bus, address) in the device's
// first language (US English when it lists none). Blocks for at most the
// module's I/O time-out. Returns 0, or ENOENT when the device has no such
// string, ENODEV when no device sits at that address, EACCES when it may not
// be opened, EIO or ETIMEDOUT for failed transfers.
int ReadUsbString(uint8_t bus, uint8_t address, uint32_t index, std::u16string* text);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_USB_STRINGS_H
