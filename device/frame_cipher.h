// The cipher of the seat's output report, in the one place that both the
// library (encipher) and the seat simulator (decipher) use.
//
// A plain report is 9 bytes: byte 0 the report id (0), bytes 1..6 the zone
// amplitudes, bytes 7..8 random filler. The wire report keeps byte 0 as it
// is and carries bytes 1..4 (word A) and 5..8 (word B), read little-endian,
// through 32 double rounds keyed by the eight FrameKey words. The cipher
// keeps no state: equal plain reports give equal wire reports, and the
// filler bytes, which enter word B, make frames with equal amplitudes differ
// on the wire. It allocates nothing.
#ifndef TREMMOX_DEVICE_FRAME_CIPHER_H
#define TREMMOX_DEVICE_FRAME_CIPHER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tremmox::device {

constexpr size_t kFrameBytes = 9;
using Frame = std::array<uint8_t, kFrameBytes>;
using FrameKey = std::array<uint32_t, 8>;

// The eight key words, each made from its index by a routine of ours.
const FrameKey& TheFrameKey();

// Plain report -> wire report. All nine bytes are read, whatever length the
// device takes; byte 0 is copied unchanged.
Frame EncipherFrame(const Frame& plain, const FrameKey& key = TheFrameKey());

// Wire report -> plain report; the exact inverse of EncipherFrame.
Frame DecipherFrame(const Frame& wire, const FrameKey& key = TheFrameKey());

}  // namespace tremmox::device

#endif  // TREMMOX_DEVICE_FRAME_CIPHER_H
