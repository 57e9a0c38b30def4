/*
 * Builds an SVG document that plots an effect over one span: a title, six stacked zone lanes, a
 * time axis and a three-column legend. Plot holds the input, the sizes and the growing output
 * string. Render computes the height, appends the title, each lane, the axis and the legend in
 * that order, then moves the string out, so a Plot renders once. Each lane draws the zone's
 * combined output, sampled through ZoneAmplitudes, as a grey area, then every vibration whose zone
 * mask has the lane's bit, with loop repeats and endless holds. The horizontal scale comes from
 * PlotSpan: the cycle length, or for an endless cycle a span padded past the last finite point.
 */
#include "tools/tmxplay/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tools/tmxplay/effect_curves.h"

namespace tremmox::tmxplay {
namespace {

// Pixel layout; kLeft and kRight flank the plotted area, so the plot is 220 pixels narrower than
// the document.
constexpr int kLeft = 170;        // lane labels
constexpr int kRight = 50;        // room for endless markers
constexpr int kTop = 56;          // title
constexpr int kLaneHeight = 84;
constexpr int kLaneGap = 14;
constexpr int kAxis = 34;         // time axis under the lanes
constexpr int kLegendRow = 20;

// Indexed by zone 0 to 5, shown as Zones 1 to 6.
const char* const kZonePlaces[6] = {"cushion left",    "cushion right",    "lower back left",
                                    "lower back right", "upper back left",  "upper back right"};
// Colours repeat by vibration index: the eleventh vibration reuses the first colour.
const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#7f7f7f"};

// A number with at most one decimal, independent of the locale.
std::string Num(double value) {
  // Rounds to tenths, prints -0.0 as "0" and prints whole values without decimals: 12.04 gives
  // "12", 12.06 gives "12.1".
  const double rounded = std::round(value * 10.0) / 10.0;
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, rounded == 0.0 ? 0.0 : rounded,
                                 std::chars_format::fixed, std::fmod(rounded, 1.0) == 0.0 ? 0 : 1);
  return std::string(text, end.ptr);
}

std::string Escape(const std::string& text) {
  // Escapes the four characters that matter in text and in double-quoted attributes; every
  // attribute written here is double-quoted.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Hex(uint32_t value) {
  char text[16];
  // At least three upper-case hex digits: 0x10 gives "0x010".
  std::snprintf(text, sizeof text, "0x%03X", value);
  return text;
}

// A step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks.
int32_t TickStep(int32_t span, int ticks) {
  // Example: span 1000 with 8 ticks gives raw 125 and power 100; times 1 falls short and times 2
  // reaches 200, so ticks fall at 0, 200 … 1000. A raw step below 1 starts from power 1.
  const double raw = static_cast<double>(span) / ticks;
  double step = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (step * m >= raw) {
      step *= m;
      break;
    }
  }
  // At least 1, so the axis loop always advances.
  return std::max<int32_t>(1, static_cast<int32_t>(step));
}

std::string TimeLabel(int32_t ms, int32_t step) {
  // Step 1000 at 3000 ms gives "3 s"; step 200 at 1400 ms gives "1.4 s"; step 200 at 600 ms gives
  // "600 ms".
  if (step >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  if (step >= 100 && ms >= 1000) return Num(ms / 1000.0) + " s";
  return std::to_string(ms) + " ms";
}

class Plot {
 public:
  // Widths below 400 are raised to 400, which leaves at least 180 pixels to plot; plotWidth_ and
  // span_ are initialised from members declared above them, so the member order below must stay.
  explicit Plot(const PlotInput& in)
      : in_(in),
        width_(std::max(in.width, 400)),
        plotWidth_(width_ - kLeft - kRight),
        span_(PlotSpan(in.effect)) {}

  std::string Render() {
    // Three legend entries per row, rounded up: 7 vibrations take 3 rows.
    const size_t legendRows = (in_.effect.vibrations.size() + 2) / 3;
    // 56 + 6 × 98 = 644; with 7 vibrations the height is 644 + 34 + 60 + 16 = 754.
    const int lanesBottom = kTop + 6 * (kLaneHeight + kLaneGap);
    const int height = lanesBottom + kAxis + static_cast<int>(legendRows) * kLegendRow + 16;
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width_) + "\" height=\"" +
            Num(height) + "\" viewBox=\"0 0 " + Num(width_) + " " + Num(height) +
            "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n";
    out_ += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    Title();
    for (int zone = 0; zone < 6; ++zone) Lane(zone);
    Axis(lanesBottom);
    Legend(lanesBottom + kAxis);
    out_ += "</svg>\n";
    // Moving out_ leaves the Plot spent.
    return std::move(out_);
  }

 private:
  // With width 1000 (780 plotted) and span 2000, 500 ms lands at 170 + 195 = 365.
  double X(double ms) const { return kLeft + ms * plotWidth_ / span_; }
  static double Y(int laneTop, double amplitude) {
    // Amplitude 0 sits on the lane's bottom edge; 255 sits four pixels below its top (84 − 255 ×
    // 80 / 255 = 4).
    return laneTop + kLaneHeight - amplitude * (kLaneHeight - 4) / 255.0;
  }
  static int LaneTop(int zone) { return kTop + zone * (kLaneHeight + kLaneGap); }
  const char* Colour(size_t vibration) const {
    return kPalette[vibration % (sizeof kPalette / sizeof *kPalette)];
  }

  void Title() {
    const engine::EffectRecord& e = in_.effect;
    // A negative clkLength is shown as an endless cycle.
    std::string cycle = e.clkLength < 0 ? "endless" : std::to_string(e.clkLength) + " ms";
    out_ += "<text x=\"12\" y=\"24\" font-size=\"16\" font-weight=\"bold\">" +
            Escape(in_.title) + "</text>\n";
    out_ += "<text x=\"12\" y=\"44\" fill=\"#555555\">" +
            std::to_string(e.vibrations.size()) + " vibration(s), cycle " + cycle +
            "; grey: the zone's combined output (effect gain 100 %)</text>\n";
  }

  void Lane(int zone) {
    const int top = LaneTop(zone);
    // This zone's bit, tested against each vibration's zone mask and printed as the lane's third
    // label.
    const uint32_t bit = engine::kFrameZoneBits[zone];
    out_ += "<g id=\"zone" + std::to_string(zone + 1) + "\">\n";
    out_ += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top) + "\" width=\"" + Num(plotWidth_) +
            "\" height=\"" + Num(kLaneHeight) + "\" fill=\"#f7f7f7\" stroke=\"#cccccc\"/>\n";
    // Faint guide lines at amplitudes 128 and 255, labelled in the left margin.
    for (const int level : {128, 255}) {
      out_ += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + plotWidth_) + "\" y1=\"" +
              Num(Y(top, level)) + "\" y2=\"" + Num(Y(top, level)) +
              "\" stroke=\"#e0e0e0\"/>\n";
      out_ += "<text x=\"" + Num(kLeft - 4) + "\" y=\"" + Num(Y(top, level) + 4) +
              "\" text-anchor=\"end\" font-size=\"9\" fill=\"#999999\">" +
              std::to_string(level) + "</text>\n";
    }
    out_ += "<text x=\"12\" y=\"" + Num(top + 18) + "\" font-weight=\"bold\">Zone " +
            std::to_string(zone + 1) + "</text>\n";
    out_ += "<text x=\"12\" y=\"" + Num(top + 34) + "\">" + kZonePlaces[zone] + "</text>\n";
    out_ += "<text x=\"12\" y=\"" + Num(top + 50) + "\" fill=\"#777777\">bit " + Hex(bit) +
            "</text>\n";
    Combined(zone, top);
    for (size_t i = 0; i < in_.effect.vibrations.size(); ++i) {
      const engine::VibrationRecord& v = in_.effect.vibrations[i];
      if ((v.zones & bit) != 0) Curve(v, i, top);
    }
    out_ += "</g>\n";
  }

  // The zone's output over the span, sampled about twice per pixel.
  void Combined(int zone, int top) {
    engine::EffectRecord full = in_.effect;
    // A copy with the effect's gain forced to 100, and 100 passed as the overall gain, so the grey
    // area ignores both gains.
    full.gain = 100;
    // Capped at two samples per pixel and one per millisecond: a 500 ms span on 780 pixels gives
    // 500 samples.
    const int samples = std::min<int>(span_, plotWidth_ * 2);
    // Starting and ending on the baseline closes the filled area along zero.
    std::string points = Num(X(0)) + "," + Num(Y(top, 0));
    for (int s = 0; s <= samples; ++s) {
      const double t = static_cast<double>(span_) * s / samples;
      // The sample time is truncated to whole milliseconds.
      const uint8_t a = ZoneAmplitudes(full, static_cast<int32_t>(t), 100)[zone];
      points += " " + Num(X(t)) + "," + Num(Y(top, a));
    }
    points += " " + Num(X(span_)) + "," + Num(Y(top, 0));
    out_ += "<polygon class=\"combined\" points=\"" + points + "\" fill=\"#d0d0d0\"/>\n";
  }

  // One vibration in one lane: its points joined; a looped vibration's
  // period repeated (lighter) until the cycle ends; an endless last point
  // held to the right edge and marked.
  void Curve(const engine::VibrationRecord& v, size_t index, int top) {
    const char* colour = Colour(index);
    // times must not be empty, since back() is read; kInfinite as the last time marks a vibration
    // that holds its last amplitude.
    const bool endless = v.times.back() == engine::kInfinite;
    std::vector<size_t> finite;
    for (size_t i = 0; i < v.times.size(); ++i) {
      if (v.times[i] != engine::kInfinite) finite.push_back(i);
    }
    // The points shifted by `offset`, cut at the end of the span (drawn by
    // hand: not every SVG renderer clips).
    auto polyline = [&](double offset, const char* cls, const char* opacity) {
      std::string points;
      size_t drawn = 0;
      for (size_t n = 0; n < finite.size(); ++n) {
        const size_t i = finite[n];
        double t = offset + v.times[i];
        double a = v.amplitudes[i];
        // A point past the span is replaced by its linear interpolation at the span's end, and
        // drawing stops: points 0 ms at 0 and 3000 ms at 200 in a 2000 ms span end at 2000 ms at
        // 133.3. When the first point is already past the span, nothing is drawn.
        if (t > span_) {
          if (n == 0) break;
          const size_t p = finite[n - 1];
          const double t0 = offset + v.times[p];
          a = v.amplitudes[p] + (a - v.amplitudes[p]) * (span_ - t0) / (t - t0);
          t = span_;
        }
        if (!points.empty()) points += " ";
        points += Num(X(t)) + "," + Num(Y(top, a));
        ++drawn;
        if (t >= span_) break;
      }
      // A single point makes no line; at offset 0 its dot below still shows it.
      if (drawn >= 2) {
        out_ += "<polyline class=\"" + std::string(cls) + "\" points=\"" + points +
                "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\" opacity=\"" +
                opacity + "\"/>\n";
      }
    };
    polyline(0, "curve", "1");
    for (const size_t i : finite) {
      // Dots stop at the first finite point past the span.
      if (v.times[i] > static_cast<uint32_t>(span_)) break;
      out_ += "<circle cx=\"" + Num(X(v.times[i])) + "\" cy=\"" + Num(Y(top, v.amplitudes[i])) +
              "\" r=\"2.5\" fill=\"" + colour + "\"/>\n";
    }
    // For a looped finite vibration the last time is its period.
    const uint32_t period = v.times.back();
    if (v.looped && !endless && period > 0) {
      // Looped vibrations replay until the cycle ends; an endless effect has
      // no end, so they replay across the whole plot.
      for (uint64_t k = 1; static_cast<uint64_t>(period) * k < static_cast<uint64_t>(span_); ++k) {
        polyline(static_cast<double>(period) * k, "repeat", "0.45");
      }
    }
    if (endless) {
      // The dashed hold runs from the last finite point, or from 0 when the endless point is the
      // only one, at the amplitude stored with the endless point.
      const double fromT = finite.empty() ? 0.0 : v.times[finite.back()];
      const double y = Y(top, v.amplitudes.back());
      const double edge = X(span_);
      out_ += "<line class=\"endless\" x1=\"" + Num(X(fromT)) + "\" x2=\"" + Num(edge) +
              "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) + "\" stroke=\"" + colour +
              "\" stroke-width=\"2\" stroke-dasharray=\"6 3\"/>\n";
      if (finite.empty()) {
        out_ += "<circle cx=\"" + Num(X(0)) + "\" cy=\"" + Num(y) + "\" r=\"2.5\" fill=\"" +
                colour + "\"/>\n";
      }
      // A chevron 8 pixels deep and 10 tall at the right edge, with "inf" beside it.
      out_ += "<path class=\"endless-mark\" d=\"M" + Num(edge - 8) + "," + Num(y - 5) + " L" +
              Num(edge) + "," + Num(y) + " L" + Num(edge - 8) + "," + Num(y + 5) +
              "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n";
      out_ += "<text x=\"" + Num(edge - 12) + "\" y=\"" + Num(y - 6) +
              "\" text-anchor=\"end\" font-size=\"10\" fill=\"" + colour + "\">inf</text>\n";
    }
  }

  void Axis(int y) {
    const int32_t step = TickStep(span_, 8);
    out_ += "<g id=\"time-axis\">\n";
    out_ += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kLeft + plotWidth_) + "\" y1=\"" +
            Num(y) + "\" y2=\"" + Num(y) + "\" stroke=\"#333333\"/>\n";
    // A 64-bit counter, so t + step cannot overflow; the last tick falls before the span's end
    // when the span is not a multiple of the step.
    for (int64_t t = 0; t <= span_; t += step) {
      const double x = X(static_cast<double>(t));
      out_ += "<line x1=\"" + Num(x) + "\" x2=\"" + Num(x) + "\" y1=\"" + Num(y) + "\" y2=\"" +
              Num(y + 5) + "\" stroke=\"#333333\"/>\n";
      out_ += "<text x=\"" + Num(x) + "\" y=\"" + Num(y + 18) + "\" text-anchor=\"middle\">" +
              TimeLabel(static_cast<int32_t>(t), step) + "</text>\n";
    }
    // "end" is shown only for a positive cycle length, where the span equals the cycle.
    if (in_.effect.clkLength > 0) {
      out_ += "<text x=\"" + Num(kLeft + plotWidth_ + 4) + "\" y=\"" + Num(y + 4) +
              "\" font-size=\"10\" fill=\"#555555\">end</text>\n";
    }
    out_ += "</g>\n";
  }

  void Legend(int y) {
    // Entry i goes to column i % 3 and row i / 3; width 1000 gives 325-pixel columns, so entry 4
    // sits at x = 337 in row 1.
    const int column = (width_ - 24) / 3;
    for (size_t i = 0; i < in_.effect.vibrations.size(); ++i) {
      const engine::VibrationRecord& v = in_.effect.vibrations[i];
      const int x = 12 + static_cast<int>(i % 3) * column;
      const int rowY = y + static_cast<int>(i / 3) * kLegendRow + 14;
      // Vibrations beyond the supplied names are called "vibration N", counting from 1.
      std::string name = i < in_.vibrationNames.size() ? in_.vibrationNames[i]
                                                       : "vibration " + std::to_string(i + 1);
      name += " (" + Hex(v.zones) + (v.looped ? ", looped" : "") +
              (v.times.back() == engine::kInfinite ? ", endless" : "") + ")";
      out_ += "<rect x=\"" + Num(x) + "\" y=\"" + Num(rowY - 9) +
              "\" width=\"14\" height=\"10\" fill=\"" + Colour(i) + "\"/>\n";
      out_ += "<text x=\"" + Num(x + 20) + "\" y=\"" + Num(rowY) + "\">" + Escape(name) +
              "</text>\n";
    }
  }

  const PlotInput& in_;
  const int width_;
  const int plotWidth_;
  const int32_t span_;
  std::string out_;
};

}  // namespace

int32_t PlotSpan(const engine::EffectRecord& effect) {
  // A positive cycle length is the span as it is; zero or negative falls through to the computed
  // span.
  if (effect.clkLength > 0) return effect.clkLength;
  uint32_t latest = 0;
  for (const engine::VibrationRecord& v : effect.vibrations) {
    for (const uint32_t t : v.times) {
      if (t != engine::kInfinite) latest = std::max(latest, t);
    }
  }
  // Room after the last finite point to show what holds for ever.
  return static_cast<int32_t>(std::max<uint32_t>(1000, latest + latest / 4 + 100));
}

std::string SvgPlot(const PlotInput& input) { return Plot(input).Render(); }

}  // namespace tremmox::tmxplay
