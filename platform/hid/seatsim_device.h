// Virtual seats played by tremmox-seatsim, reached through its client
// library: enumeration of the plugged seats and one open seat as a
// TmHidDevice.
//
// A virtual seat's path is "seatsim:<socket path>#<plug identifier>". The
// plug identifier changes every time the seat comes in, so a handle opened
// before the seat left never works on its next plug, like a handle on a
// replugged USB device. Every exchange with the simulator waits at most
// TMHID_IO_TIMEOUT_MS; a simulator that has gone gives ENODEV.
#ifndef TREMMOX_PLATFORM_HID_SEATSIM_DEVICE_H
#define TREMMOX_PLATFORM_HID_SEATSIM_DEVICE_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/hid_device.h"

namespace tremmox::hid {

constexpr std::string_view kSeatsimPathPrefix = "seatsim:";

// The socket of the simulator that enumeration asks: the client library's
// default path (TREMMOX_SEATSIM_SOCKET, ...).
std::string SeatsimSocketPath();

bool IsSeatsimPath(std::string_view path);

// "seatsim:<socket>#<plug>", or "" when the result would not fit
// TMHID_MAX_PATH or the plug identifier could not be read back from it.
std::string MakeSeatsimPath(const std::string& socket_path, const std::string& plug_id);

// Splits a virtual seat's path; false when it is not one.
bool SplitSeatsimPath(std::string_view path, std::string* socket_path, std::string* plug_id);

// A seat the simulator listed: its path and identity.
struct ListedSeat {
  std::string path;
  DeviceIdentity identity;
};

// The seats plugged into the simulator at SeatsimSocketPath(), in the
// simulator's order. Nothing when no simulator answers there.
std::vector<ListedSeat> EnumerateSeatsimSeats();

// Opens a session on the seat at `path`. Returns 0 and the device, or ENOENT
// (no simulator at that socket, or no seat under that plug), ETIMEDOUT,
// ENODEV and the like.
int OpenSeatsimDevice(std::string_view path, std::unique_ptr<TmHidDevice>* device);

}  // namespace tremmox::hid

#endif  // TREMMOX_PLATFORM_HID_SEATSIM_DEVICE_H
