/*
 * Reads USB string descriptors through libusb and decodes them to UTF-16. ReadUsbString opens a
 * new UsbSession on each call, with its own libusb context and the device matched by bus and
 * address. It asks string 0 for the device's first language id, fetches the wanted index in that
 * language, and passes the bytes to DecodeStringDescriptor. ErrnoFromLibusb turns libusb errors
 * into errno values, and the session's destructor closes the handle and exits the context on every
 * return path.
 */
#include "platform/hid/usb_strings.h"

#include <libusb.h>

#include <cerrno>

#include "platform/hid/hid_services.h"

namespace tremmox::hid {
namespace {

constexpr uint8_t kStringDescriptorType = 3;
constexpr uint16_t kLanguageUsEnglish = 0x0409;

// Any libusb code not listed becomes EIO.
int ErrnoFromLibusb(int result) {
  switch (result) {
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return ENODEV;
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_PIPE: return ENOENT;  // the device stalled: no such string
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    default: return EIO;
  }
}

// Owns one libusb context and, when found, the opened device.
class UsbSession {
 public:
  UsbSession() = default;
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;
  ~UsbSession() {
    if (handle_ != nullptr) libusb_close(handle_);
    if (context_ != nullptr) libusb_exit(context_);
  }

  int Open(uint8_t bus, uint8_t address) {
    int result = libusb_init(&context_);
    if (result != 0) {
      // Clearing context_ stops the destructor from calling libusb_exit after a failed init.
      context_ = nullptr;
      return ErrnoFromLibusb(result);
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &devices);
    if (count < 0) return ErrnoFromLibusb(static_cast<int>(count));
    // Set in advance so that no matching device ends as ENODEV.
    result = LIBUSB_ERROR_NOT_FOUND;
    for (ssize_t i = 0; i < count; ++i) {
      if (libusb_get_bus_number(devices[i]) == bus &&
          libusb_get_device_address(devices[i]) == address) {
        result = libusb_open(devices[i], &handle_);
        // Clearing handle_ stops the destructor from closing a handle that never opened.
        if (result != 0) handle_ = nullptr;
        break;
      }
    }
    libusb_free_device_list(devices, 1);
    return result == 0 ? 0 : ErrnoFromLibusb(result);
  }

  // One string descriptor in raw form; returns bytes received or a libusb
  // error. Waits at most the module's I/O time-out.
  int Descriptor(uint8_t index, uint16_t language, uint8_t* buffer, uint16_t size) {
    // wValue holds the descriptor type in its high byte and the index in its low byte: string 5
    // gives 0x0305.
    return libusb_control_transfer(handle_, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                   static_cast<uint16_t>((LIBUSB_DT_STRING << 8) | index),
                                   language, buffer, size, TMHID_IO_TIMEOUT_MS);
  }

 private:
  libusb_context* context_ = nullptr;
  libusb_device_handle* handle_ = nullptr;
};

}  // namespace

int DecodeStringDescriptor(const uint8_t* data, size_t size, std::u16string* text) {
  // size is checked before data[1] is read, so one received byte is refused without reading past
  // it.
  if (size < 2 || data[1] != kStringDescriptorType) return EIO;
  const size_t length = data[0];
  // Refuses a bLength below the header, one past the received bytes, or one that would leave half
  // a code unit.
  if (length < 2 || length > size || length % 2 != 0) return EIO;
  std::u16string result;
  // Code units are little-endian: bytes 0x41,0x00 give u'A'.
  for (size_t i = 2; i < length; i += 2)
    result.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  *text = std::move(result);
  return 0;
}

int ReadUsbString(uint8_t bus, uint8_t address, uint32_t index, std::u16string* text) {
  // Index 0 is the language list, not a string; a descriptor index is a byte.
  if (index == 0 || index > 255) return ENOENT;
  UsbSession session;
  if (int error = session.Open(bus, address); error != 0) return error;

  // bLength is one byte, so no string descriptor is longer than 255 bytes.
  uint8_t buffer[255];
  uint16_t language = kLanguageUsEnglish;
  int received = session.Descriptor(0, 0, buffer, sizeof buffer);
  // The first language id sits in bytes 2 and 3: a reply of 4,3,0x09,0x04 gives 0x0409. If the
  // read fails or lists no language, US English stays.
  if (received >= 4 && buffer[1] == kStringDescriptorType)
    language = static_cast<uint16_t>(buffer[2] | (buffer[3] << 8));

  received = session.Descriptor(static_cast<uint8_t>(index), language, buffer, sizeof buffer);
  // Only transfer errors are mapped here; a short or malformed reply goes to the decoder, which
  // returns EIO.
  if (received < 0) return ErrnoFromLibusb(received);
  return DecodeStringDescriptor(buffer, static_cast<size_t>(received), text);
}

}  // namespace tremmox::hid
