/*
 * Presents seats played by the seatsim simulator as TmHidDevice objects and maps their paths.
 * EnumerateSeatsimSeats lists the plugged seats through a control connection and builds each path
 * with MakeSeatsimPath. OpenSeatsimDevice splits such a path back into socket and plug identifier
 * and opens a SeatHandle, which SeatsimDevice wraps. Seat errors pass through DeviceErrno, so they
 * read the same as errors from a hidraw node.
 */
#include "platform/hid/seatsim_device.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/hid/hid_services.h"
#include "platform/hid/last_error.h"
#include "seatsim/client/seatsim_client.h"

namespace tremmox::hid {
namespace {

// Owns the seat session. Each method forwards to it and maps a failing errno through DeviceErrno.
class SeatsimDevice final : public TmHidDevice {
 public:
  explicit SeatsimDevice(std::unique_ptr<seatsim::SeatHandle> seat) : seat_(std::move(seat)) {}

  int Write(const uint8_t* report, uint32_t length, uint32_t* written) override {
    uint32_t taken = 0;
    if (const int error = seat_->Write({report, length}, &taken)) return DeviceErrno(error);
    *written = taken;
    return 0;
  }

  int GetIdentity(DeviceIdentity* identity) override {
    seatsim::Attributes attributes;
    if (const int error = seat_->GetAttributes(&attributes)) return DeviceErrno(error);
    *identity = {attributes.vendor, attributes.product, attributes.version};
    return 0;
  }

  int GetCaps(ReportCaps* caps) override {
    seatsim::Caps seat_caps;
    if (const int error = seat_->GetCaps(&seat_caps)) return DeviceErrno(error);
    // A seat is a vendor-defined interface that numbers no report.
    ReportCaps result;
    // The page and usage are fixed and vendor-defined; only the lengths come from the simulator,
    // and numbered stays false.
    result.usage_page = 0xFF00;
    result.usage = 0x0001;
    result.input_length = seat_caps.input;
    result.output_length = seat_caps.output;
    result.feature_length = seat_caps.feature;
    *caps = result;
    return 0;
  }

  int GetIndexedString(uint32_t index, std::u16string* text) override {
    // Without this exception, DeviceErrno would turn ENOENT into ENODEV, and a missing string
    // would look like a lost seat.
    const int error = seat_->GetIndexedString(index, text);
    // ENOENT is "no such string" here, not a device that left.
    return error == ENOENT ? ENOENT : (error != 0 ? DeviceErrno(error) : 0);
  }

  int SetFeature(const uint8_t* report, uint32_t length) override {
    // Byte 0 is the report identifier; only 0 is accepted, since the seat numbers no report.
    if (report[0] != 0) return EINVAL;  // the seat numbers no report
    if (const int error = seat_->SetFeature({report, length})) return DeviceErrno(error);
    return 0;
  }

  int GetFeature(uint8_t* report, uint32_t length) override {
    if (report[0] != 0) return EINVAL;
    std::vector<uint8_t> answer;
    if (const int error = seat_->GetFeature(length, &answer)) return DeviceErrno(error);
    // An answer of any other length is refused rather than padded, unlike the hidraw path.
    if (answer.size() != length) return EIO;
    std::memcpy(report, answer.data(), length);
    return 0;
  }

 private:
  const std::unique_ptr<seatsim::SeatHandle> seat_;
};

}  // namespace

std::string SeatsimSocketPath() { return seatsim::DefaultSocketPath(); }

bool IsSeatsimPath(std::string_view path) {
  return path.substr(0, kSeatsimPathPrefix.size()) == kSeatsimPathPrefix;
}

std::string MakeSeatsimPath(const std::string& socket_path, const std::string& plug_id) {
  // SplitSeatsimPath looks for the last '#', so a plug identifier containing one would not come
  // back intact. A '#' in the socket path is harmless.
  if (plug_id.empty() || plug_id.find('#') != std::string::npos) return {};
  std::string path = std::string(kSeatsimPathPrefix) + socket_path + "#" + plug_id;
  // Example: socket "/tmp/sim" and plug "p7" give "seatsim:/tmp/sim#p7", which is kept only if it
  // is shorter than TMHID_MAX_PATH.
  return path.size() < TMHID_MAX_PATH ? path : std::string();
}

bool SplitSeatsimPath(std::string_view path, std::string* socket_path, std::string* plug_id) {
  if (!IsSeatsimPath(path)) return false;
  path.remove_prefix(kSeatsimPathPrefix.size());
  const size_t hash = path.rfind('#');
  // Rejects a path with no '#', an empty socket path and an empty plug identifier.
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == path.size()) return false;
  *socket_path = std::string(path.substr(0, hash));
  *plug_id = std::string(path.substr(hash + 1));
  return true;
}

std::vector<ListedSeat> EnumerateSeatsimSeats() {
  const std::string socket_path = SeatsimSocketPath();
  std::unique_ptr<seatsim::ControlClient> control;
  std::vector<seatsim::SeatInfo> seats;
  // No simulator, or a failed listing, yields an empty list rather than an error.
  if (seatsim::ControlClient::Connect(socket_path, TMHID_IO_TIMEOUT_MS, &control) != 0 ||
      control->ListSeats(&seats) != 0)
    return {};
  std::vector<ListedSeat> listed;
  for (const auto& seat : seats) {
    // An unplugged seat has no path to open.
    if (!seat.plugged) continue;
    std::string path = MakeSeatsimPath(socket_path, seat.plug_id);
    // A seat whose path cannot be built is left out instead of failing the whole list.
    if (path.empty()) continue;
    listed.push_back({std::move(path),
                      {seat.attributes.vendor, seat.attributes.product, seat.attributes.version}});
  }
  return listed;
}

int OpenSeatsimDevice(std::string_view path, std::unique_ptr<TmHidDevice>* device) {
  std::string socket_path, plug_id;
  if (!SplitSeatsimPath(path, &socket_path, &plug_id)) return ENOENT;
  std::unique_ptr<seatsim::SeatHandle> seat;
  const int error = seatsim::SeatHandle::Open(socket_path, plug_id, TMHID_IO_TIMEOUT_MS, &seat);
  // No simulator listening there is "no such path", like a missing node.
  if (error == ECONNREFUSED) return ENOENT;
  if (error != 0) return error;
  *device = std::make_unique<SeatsimDevice>(std::move(seat));
  return 0;
}

}  // namespace tremmox::hid
