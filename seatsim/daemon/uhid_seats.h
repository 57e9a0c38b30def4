// Seats presented to the kernel through /dev/uhid, so that every program
// reaches them as it reaches a real seat: a hidraw node found by libudev,
// output reports by write(), feature reports by the hidraw ioctls, plug
// events from udev and the udev rule's tags.
//
// Each plugged uhid seat owns one open /dev/uhid descriptor (one kernel HID
// device). Plugging creates the device (UHID_CREATE2 with a report descriptor
// like a real seat's), unplugging, a restart or a defaults command destroys it
// (UHID_DESTROY), so the seat comes back as a new hidraw node. What the kernel
// sends is handed to the same Seat logic that virtual seats use:
//   UHID_OUTPUT      Seat::Write       frames into the recorder and views
//   UHID_SET_REPORT  Seat::SetFeature  answered with UHID_SET_REPORT_REPLY
//   UHID_GET_REPORT  Seat::GetFeature  answered with UHID_GET_REPORT_REPLY
// After answering a restart or defaults command the seat waits
// kLeaveAfterAnswerMs before it leaves, as a USB seat finishes the control
// transfer before it resets: the kernel drops an answer whose device is gone
// by the time the caller's thread wakes (the ioctl then fails with EIO).
// Faults act as on the socket: stall leaves the request unanswered (the
// kernel gives up after about 5 s and the caller's ioctl fails with EIO), no
// answer replies with an error, unplug destroys the device mid-exchange.
// Failed and short writes are counted but cannot reach the writer: the
// kernel completes an output report before the seat sees it.
//
// Runs on the simulator's loop thread: the server watches the descriptors.
#ifndef TREMMOX_SEATSIM_DAEMON_UHID_SEATS_H
#define TREMMOX_SEATSIM_DAEMON_UHID_SEATS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "seatsim/daemon/server.h"
#include "seatsim/daemon/simulator.h"

namespace tremmox::seatsim {

constexpr int kLeaveAfterAnswerMs = 50;

// The report descriptor a seat with these report lengths (report id byte
// included, no report ids) presents: one vendor-defined application
// collection (usage page 0xFF00) with an output, a feature and, when the
// length is not 0, an input report of 8-bit fields.
std::vector<uint8_t> SeatReportDescriptor(const SeatConfig& config);

// Empty when /dev/uhid can be opened for reading and writing, else one line
// saying what is missing and what it needs.
std::string CheckUhidAccess(const char* path = "/dev/uhid");

class UhidSeats {
 public:
  // Watches plug events of `sim` for the seats whose config says uhid; the
  // server watches their descriptors. Both must outlive this object.
  UhidSeats(Simulator& sim, Server& server, std::string path = "/dev/uhid");
  ~UhidSeats();
  UhidSeats(const UhidSeats&) = delete;
  UhidSeats& operator=(const UhidSeats&) = delete;

 private:
  void OnPlug(Seat& seat, bool arrived);
  void Create(Seat& seat);
  void Destroy(Seat& seat);
  void OnReadable(Seat& seat, int fd);
  bool Send(Seat& seat, int fd, const void* event, size_t size);
  // The faults a feature request meets before the seat sees it: stall (left
  // unanswered) and unplug (the device is destroyed). True when the seat is
  // to answer it.
  bool ReachesSeat(Seat& seat);
  // Restarts the seat kLeaveAfterAnswerMs from now.
  void LeaveSoon(Seat& seat);

  Simulator& sim_;
  Server& server_;
  std::string path_;
  std::map<Seat*, int> fds_;  // plugged uhid seats and their /dev/uhid descriptor
  std::map<Seat*, int> leaving_;  // seats about to restart and their timerfd
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_UHID_SEATS_H
