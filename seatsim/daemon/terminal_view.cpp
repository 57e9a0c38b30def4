/*
 * Draws the seats and the latest log lines to a stdio stream as a full-screen text view. Render
 * builds the whole frame as one string from the simulator's seats and the log deque. Refresh
 * writes that frame only when it differs from the previous one, homing the cursor first and
 * erasing leftovers after it.
 */
#include "seatsim/daemon/terminal_view.h"

#include <cstdio>

namespace tremmox::seatsim {

namespace {
// The log area keeps the last 8 lines; older ones are dropped from the front.
constexpr size_t kLogLines = 8;
constexpr int kBarWidth = 40;
}  // namespace

TerminalView::TerminalView(const Simulator& sim, std::string socket_path, std::FILE* out)
    : sim_(sim), socket_path_(std::move(socket_path)), out_(out) {
  std::fputs("\x1b[?25l\x1b[2J", out_);  // hide the cursor, clear the screen
  std::fflush(out_);
}

TerminalView::~TerminalView() {
  std::fputs("\x1b[?25h\n", out_);
  std::fflush(out_);
}

void TerminalView::AddLog(const std::string& line) {
  log_.push_back(line);
  while (log_.size() > kLogLines) log_.pop_front();
}

std::string TerminalView::Bar(uint8_t amplitude, int width) {
  static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  // Example: amplitude 128 at width 40 gives 128 * 40 * 8 / 255 = 160 eighths (the fraction is
  // truncated), which is 20 full cells, no partial cell and 20 dots; amplitude 255 fills all 40
  // cells.
  const int eighths = amplitude * width * 8 / 255;
  std::string bar;
  for (int i = 0; i < eighths / 8; ++i) bar += "█";
  int used = eighths / 8;
  if (eighths % 8 != 0) {
    bar += kEighths[eighths % 8];
    ++used;
  }
  for (; used < width; ++used) bar += "·";
  return bar;
}

std::string TerminalView::Render() const {
  std::string s = "tremmox-seatsim on " + socket_path_ + "\x1b[K\n\x1b[K\n";
  char line[160];
  for (const auto& seat : sim_.seats()) {
    const SeatConfig& c = seat->config();
    const uint64_t frames = seat->recorder().total();
    std::snprintf(line, sizeof(line), "%-10s %04X:%04X fw %02X.%02X  %-30s frames %llu", c.name.c_str(),
                  c.vendor, c.product, c.version >> 8, c.version & 0xFF,
                  seat->plugged() ? seat->plug_id().c_str()
                                  : (seat->return_at_ns ? "(restarting)" : "(unplugged)"),
                  static_cast<unsigned long long>(frames));
    s += line;
    // Erasing to the end of each line lets a shorter line fully overwrite a longer one from the
    // previous frame.
    s += "\x1b[K\n";
    const auto latest = seat->recorder().Latest();
    for (int zone = 1; zone <= 6; ++zone) {
      // Bars stay at 0 until the seat has a frame that was deciphered.
      const uint8_t a = latest && latest->deciphered ? latest->Zone(zone) : 0;
      std::snprintf(line, sizeof(line), "  zone %d ", zone);
      s += line;
      s += Bar(a, kBarWidth);
      std::snprintf(line, sizeof(line), " %3u", a);
      s += line;
      s += "\x1b[K\n";
    }
    s += "\x1b[K\n";
  }
  for (const std::string& l : log_) s += l + "\x1b[K\n";
  return s;
}

void TerminalView::Refresh() {
  std::string view = Render();
  // An unchanged frame is not rewritten, which avoids flicker on every tick.
  if (view == last_) return;
  std::fputs("\x1b[H", out_);
  std::fputs(view.c_str(), out_);
  // Erasing below the frame clears lines left over when the view shrinks, for example after the
  // log's first lines.
  std::fputs("\x1b[J", out_);
  std::fflush(out_);
  last_ = std::move(view);
}

}  // namespace tremmox::seatsim
