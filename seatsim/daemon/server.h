// The simulator's socket server: one thread, one epoll loop over the
// listening Unix socket, the connections, a signalfd for SIGINT and SIGTERM
// and an eventfd for stop requests from other threads. Time-outs come from
// the simulator's pending seat returns and an optional periodic tick (the
// terminal view); nothing spins.
//
// Each connection has bounded buffers: a message announced longer than the
// protocol's limit is answered with EMSGSIZE and the connection is closed
// once the answer is out; a malformed message is answered with EBADMSG and
// the connection goes on; a peer that stops reading while its unsent replies
// or events pass kMaxPending bytes is dropped. Other connections are served
// throughout.
#ifndef TREMMOX_SEATSIM_DAEMON_SERVER_H
#define TREMMOX_SEATSIM_DAEMON_SERVER_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seatsim/daemon/request_handler.h"
#include "seatsim/daemon/simulator.h"

namespace tremmox::seatsim {

class Server {
 public:
  static constexpr size_t kMaxPending = 4 * 1024 * 1024;

  explicit Server(Simulator& sim);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens on `socket_path`. A socket file left by a simulator
  // that is gone is replaced; one that answers is not (error "already
  // running"). SIGINT and SIGTERM must be blocked in every thread before
  // this is called; the loop takes them through a signalfd. Empty string on
  // success, else what went wrong.
  std::string Start(const std::string& socket_path);

  // Calls `on_readable` from the loop whenever `fd` can be read, until
  // Unwatch. The caller keeps the descriptor and closes it after Unwatch.
  void Watch(int fd, std::function<void()> on_readable);
  void Unwatch(int fd);

  // Calls `tick` every period_ms from the loop (0: never).
  void SetTick(int period_ms, std::function<void()> tick);

  // Serves until a signal, a quit request or RequestStop. Removes the socket
  // file (if it is still ours) before returning.
  void Run();

  // Thread-safe; makes Run return soon.
  void RequestStop();

 private:
  struct Conn {
    int fd = -1;
    Peer peer;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    bool closing = false;  // close once `out` is sent
    bool want_out = false; // EPOLLOUT registered
  };

  void Accept();
  void OnReadable(Conn& c);
  void Process(Conn& c);
  void Queue(Conn& c, const std::vector<uint8_t>& message);
  void Flush(Conn& c);
  void UpdateInterest(Conn& c);
  void Close(int fd);
  void Broadcast(const protocol::PlugEvent& event);
  void RemoveSocket();
  int TimeoutMs() const;

  Simulator& sim_;
  std::string path_;
  dev_t socket_dev_ = 0;
  ino_t socket_ino_ = 0;
  int listen_fd_ = -1;
  int epoll_fd_ = -1;
  int signal_fd_ = -1;
  int stop_fd_ = -1;
  bool stop_ = false;
  std::map<int, std::unique_ptr<Conn>> conns_;
  std::map<int, std::function<void()>> watched_;
  std::vector<int> doomed_;  // connections to close at the end of this round
  int tick_ms_ = 0;
  std::function<void()> tick_;
  int64_t next_tick_ns_ = 0;
};

}  // namespace tremmox::seatsim

#endif  // TREMMOX_SEATSIM_DAEMON_SERVER_H
