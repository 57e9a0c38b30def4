/*
 * Presents the seats marked uhid to the Linux kernel as HID devices through the uhid character
 * device, with one open descriptor per plugged seat. The simulator's plug observer calls OnPlug,
 * which creates a device whose report descriptor comes from the seat's report lengths, or destroys
 * it. The Server loop watches each device descriptor; OnReadable reads kernel events and turns
 * output reports and feature get/set requests into calls on the Seat, sending replies back. A
 * restart or defaults command received in a feature report sets a short timerfd for the seat's
 * departure, so the reply reaches the kernel before the device goes.
 */
#include "seatsim/daemon/uhid_seats.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tremmox::seatsim {

namespace proto = protocol;

namespace {

// A short item with a one- or two-byte value.
void Item(std::vector<uint8_t>* d, uint8_t tag, uint32_t value) {
  // The low two bits of the tag give the data size: 1 for one byte, 2 for two bytes low byte
  // first. Example: tag 0x94 with value 0x1FF gives 0x96 0xFF 0x01.
  if (value <= 0xFF) {
    d->insert(d->end(), {static_cast<uint8_t>(tag | 1), static_cast<uint8_t>(value)});
  } else {
    d->insert(d->end(), {static_cast<uint8_t>(tag | 2), static_cast<uint8_t>(value & 0xFF),
                         static_cast<uint8_t>(value >> 8)});
  }
}

// 8-bit fields of one report kind: report count, usage, main item.
void Report(std::vector<uint8_t>* d, uint16_t length_with_id, uint8_t usage, uint8_t main_tag) {
  // The length counts the report ID byte, so the field count is one less; a length of 0 or 1 adds
  // no fields. Example: length 65 gives Report Count 64, written as 0x95 0x40.
  if (length_with_id <= 1) return;
  Item(d, 0x94, length_with_id - 1u);  // Report Count
  Item(d, 0x08, usage);                // Usage
  Item(d, main_tag, 0x02);             // Data, Variable, Absolute
}

}  // namespace

// Builds one vendor-page application collection of 8-bit fields from 0 to 255, with input, output
// and feature fields under usages 2, 3 and 4 using the Input (0x80), Output (0x90) and Feature
// (0xB0) main items.
std::vector<uint8_t> SeatReportDescriptor(const SeatConfig& config) {
  std::vector<uint8_t> d = {0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
                            0x09, 0x01,        // Usage (1)
                            0xA1, 0x01,        // Collection (Application)
                            0x15, 0x00,        // Logical Minimum (0)
                            0x26, 0xFF, 0x00,  // Logical Maximum (255)
                            0x75, 0x08};       // Report Size (8)
  Report(&d, config.input_length, 0x02, 0x80);
  Report(&d, config.output_length, 0x03, 0x90);
  Report(&d, config.feature_length, 0x04, 0xB0);
  d.push_back(0xC0);  // End Collection
  return d;
}

// Probes with a real open: returns an empty string on success, or an error message chosen by
// errno.
std::string CheckUhidAccess(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return {};
  }
  const int e = errno;
  if (e == ENOENT || e == ENODEV || e == ENXIO) {
    return std::string("--uhid: ") + path +
           " is not there: the kernel's uhid module is not loaded (modprobe uhid) or not built";
  }
  if (e == EACCES || e == EPERM) {
    return std::string("--uhid: no read-write access to ") + path +
           ": run as root or give your user access to it";
  }
  return std::string("--uhid: cannot open ") + path + ": " + std::strerror(e);
}

UhidSeats::UhidSeats(Simulator& sim, Server& server, std::string path)
    : sim_(sim), server_(server), path_(std::move(path)) {
  // The observer captures this, so the destructor clears it before the object goes.
  sim_.SetPlugObserver([this](Seat& seat, bool arrived) { OnPlug(seat, arrived); });
}

UhidSeats::~UhidSeats() {
  sim_.SetPlugObserver(nullptr);
  // Pending departure timers are dropped first, then every device descriptor is unwatched and
  // closed.
  for (auto& [seat, fd] : leaving_) {
    server_.Unwatch(fd);
    close(fd);
  }
  for (auto& [seat, fd] : fds_) {
    server_.Unwatch(fd);
    close(fd);  // closing the descriptor destroys the kernel device too
  }
}

void UhidSeats::OnPlug(Seat& seat, bool arrived) {
  if (!seat.config().uhid) return;
  if (arrived) {
    Create(seat);
  } else {
    Destroy(seat);
  }
}

bool UhidSeats::Send(Seat& seat, int fd, const void* event, size_t size) {
  // The kernel takes a whole event per write() or fails it.
  if (write(fd, event, size) == static_cast<ssize_t>(size)) return true;
  // Only the failed write is logged; the caller decides what to do with the seat.
  sim_.Log(seat.name() + ": uhid write failed: " + std::strerror(errno));
  return false;
}

void UhidSeats::Create(Seat& seat) {
  // A seat that already has a device is left alone.
  if (fds_.count(&seat) != 0) return;
  const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    sim_.Log(seat.name() + ": cannot open " + path_ + ": " + std::strerror(errno) +
             "; the seat stays away from the kernel");
    return;
  }
  const SeatConfig& c = seat.config();
  const std::vector<uint8_t> rd = SeatReportDescriptor(c);
  uhid_event ev{};
  ev.type = UHID_CREATE2;
  uhid_create2_req& req = ev.u.create2;
  // snprintf cuts each string to the kernel's fixed-size field and always terminates it.
  std::snprintf(reinterpret_cast<char*>(req.name), sizeof(req.name), "Tremmox seat (simulated %s)",
                c.name.c_str());
  std::snprintf(reinterpret_cast<char*>(req.phys), sizeof(req.phys), "tremmox-seatsim/%s",
                c.name.c_str());
  // uniq carries the plug identifier, so a device that comes back after a restart has a new one.
  std::snprintf(reinterpret_cast<char*>(req.uniq), sizeof(req.uniq), "%s", seat.plug_id().c_str());
  req.rd_size = static_cast<uint16_t>(rd.size());
  std::memcpy(req.rd_data, rd.data(), rd.size());
  req.bus = BUS_USB;
  req.vendor = c.vendor;
  req.product = c.product;
  req.version = c.version;
  // If the create event fails, no device exists; the descriptor is closed and the seat is not
  // recorded.
  if (!Send(seat, fd, &ev, sizeof(ev))) {
    close(fd);
    return;
  }
  fds_[&seat] = fd;
  // The callback captures the seat by reference and fd by value; OnReadable compares fd with fds_
  // so that a wake-up for an old descriptor returns.
  server_.Watch(fd, [this, &seat, fd] { OnReadable(seat, fd); });
  sim_.Log(seat.name() + ": presented to the kernel through " + path_);
}

void UhidSeats::LeaveSoon(Seat& seat) {
  if (leaving_.count(&seat) != 0) return;
  // One-shot timer with a zero interval. Because only tv_nsec is set, kLeaveAfterAnswerMs must
  // stay below 1000.
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  itimerspec when{};
  when.it_value.tv_nsec = kLeaveAfterAnswerMs * 1'000'000L;
  if (fd < 0 || timerfd_settime(fd, 0, &when, nullptr) != 0) {
    if (fd >= 0) close(fd);
    // Without a timer, the restart happens at once instead of after the delay.
    sim_.Restart(seat, seat.config().restart_delay_ms);
    return;
  }
  leaving_[&seat] = fd;
  // The callback unwatches and closes its own timer, then Restart unplugs the seat, which reaches
  // Destroy through the observer, and schedules its return. Run copies the callback before calling
  // it, so unwatching from inside is allowed.
  server_.Watch(fd, [this, &seat, fd] {
    server_.Unwatch(fd);
    close(fd);
    leaving_.erase(&seat);
    sim_.Restart(seat, seat.config().restart_delay_ms);
  });
}

void UhidSeats::Destroy(Seat& seat) {
  // A departure still pending is cancelled when the seat leaves by another route.
  if (const auto leaving = leaving_.find(&seat); leaving != leaving_.end()) {
    server_.Unwatch(leaving->second);
    close(leaving->second);
    leaving_.erase(leaving);
  }
  const auto it = fds_.find(&seat);
  if (it == fds_.end()) return;
  const int fd = it->second;
  // The entry is erased before the destroy event, so an OnReadable loop still running sees the
  // seat gone at its next check.
  fds_.erase(it);
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  Send(seat, fd, &ev, sizeof(ev));
  server_.Unwatch(fd);
  close(fd);
}

// Consumes a stall or unplug fault if one is pending; false means the request gets no reply.
bool UhidSeats::ReachesSeat(Seat& seat) {
  // Stalled: no answer, the kernel waits, then fails the caller's ioctl.
  if (seat.TakeFault(proto::Fault::kStall)) return false;
  if (seat.TakeUnplugFault()) {
    sim_.Log(seat.name() + ": unplugged in the middle of a feature exchange (fault)");
    // Unplug reaches Destroy through the observer, which erases this seat's fds_ entry.
    sim_.Unplug(seat);  // destroys the device: OnReadable's loop stops
    return false;
  }
  return true;
}

void UhidSeats::OnReadable(Seat& seat, int fd) {
  for (;;) {
    // The descriptor may be gone: an event below can unplug the seat.
    const auto it = fds_.find(&seat);
    // A different fd means the seat was unplugged and plugged again with a new device in the
    // meantime.
    if (it == fds_.end() || it->second != fd) return;
    uhid_event ev{};
    const ssize_t n = read(fd, &ev, sizeof(ev));
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) {
        sim_.Log(seat.name() + ": uhid read failed: " + std::strerror(errno));
        sim_.Unplug(seat);
      }
      return;
    }
    if (n == 0) return;
    switch (ev.type) {
      case UHID_OUTPUT: {
        const uhid_output_req& out = ev.u.output;
        // Only output reports go to the seat; other report types are ignored.
        if (out.rtype != UHID_OUTPUT_REPORT) break;
        if (seat.TakeFault(proto::Fault::kStall)) break;  // lost on the way
        uint32_t taken = 0;
        // The size is clamped to the event's data array, so a larger announced size cannot read
        // past it.
        const size_t size = std::min<size_t>(out.size, sizeof(out.data));
        seat.Write({out.data, size}, static_cast<uint64_t>(MonotonicNs()), &taken);
        break;
      }
      case UHID_SET_REPORT: {
        const uhid_set_report_req& req = ev.u.set_report;
        uhid_event reply{};
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = req.id;
        // A SET_REPORT for any type other than feature is answered with EIO, so the caller fails
        // instead of waiting.
        if (req.rtype != UHID_FEATURE_REPORT) {
          reply.u.set_report_reply.err = EIO;
          Send(seat, fd, &reply, sizeof(reply));
          break;
        }
        if (!ReachesSeat(seat)) break;
        ParamDevice::Event event = ParamDevice::Event::kNone;
        const size_t size = std::min<size_t>(req.size, sizeof(req.data));
        reply.u.set_report_reply.err =
            static_cast<uint16_t>(seat.SetFeature({req.data, size}, MonotonicNs() / 1'000'000, &event));
        Send(seat, fd, &reply, sizeof(reply));
        // Answered first, then the seat resets and leaves the bus.
        if (event == ParamDevice::Event::kRestart || event == ParamDevice::Event::kDefault) {
          sim_.Log(seat.name() + (event == ParamDevice::Event::kRestart ? ": restart command"
                                                                        : ": defaults command"));
          // LeaveSoon, not Restart, so the reply already sent is delivered before the device
          // disappears.
          LeaveSoon(seat);
        }
        break;
      }
      case UHID_GET_REPORT: {
        const uhid_get_report_req& req = ev.u.get_report;
        uhid_event reply{};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = req.id;
        if (req.rtype != UHID_FEATURE_REPORT) {
          reply.u.get_report_reply.err = EIO;
          Send(seat, fd, &reply, sizeof(reply));
          break;
        }
        if (!ReachesSeat(seat)) break;
        // The kernel asks for no length: answer the seat's whole report.
        std::vector<uint8_t> report;
        // GetFeature is asked for the configured feature length, because the kernel's request
        // carries none.
        const int err = seat.GetFeature(seat.config().feature_length, &report);
        reply.u.get_report_reply.err = static_cast<uint16_t>(err);
        if (err == 0) {
          // The copy is clamped to the reply's data array, and size is set only on success.
          const size_t size = std::min(report.size(), sizeof(reply.u.get_report_reply.data));
          std::memcpy(reply.u.get_report_reply.data, report.data(), size);
          reply.u.get_report_reply.size = static_cast<uint16_t>(size);
        }
        Send(seat, fd, &reply, sizeof(reply));
        break;
      }
      default:
        break;  // UHID_START, UHID_STOP, UHID_OPEN, UHID_CLOSE: nothing to do
    }
  }
}

}  // namespace tremmox::seatsim
