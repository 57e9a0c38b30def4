/*
 * Enciphers and deciphers the nine-byte report as two little-endian 32-bit words. The words go
 * through an add-and-mix network keyed by eight words computed at compile time from their indexes.
 * Deciphering runs the same steps in reverse order with subtraction. Each addition is undone
 * exactly because unsigned arithmetic wraps modulo 2^32.
 */
#include "device/frame_cipher.h"

namespace tremmox::device {
namespace {

// 64 single steps taken two per loop pass (32 passes); step r uses key word r % 8, so each key
// word is used eight times.
constexpr int kHalfRounds = 64;

// One key word from its index: a 32-bit finaliser of a Weyl sequence, so the
// eight words are unrelated to one another and to the index.
constexpr uint32_t KeyWord(uint32_t index) {
  uint32_t x = 0x6A09E667u + index * 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

constexpr FrameKey MakeKey() {
  FrameKey key{};
  for (uint32_t i = 0; i < key.size(); ++i) key[i] = KeyWord(i);
  return key;
}

// Mix need not be invertible: each step adds Mix of the other word, which is unchanged at that
// moment and so available when deciphering.
constexpr uint32_t Mix(uint32_t w) { return ((w >> 8) ^ (w << 6)) + w; }

uint32_t LoadWord(const Frame& f, size_t at) {
  return static_cast<uint32_t>(f[at]) | static_cast<uint32_t>(f[at + 1]) << 8 |
         static_cast<uint32_t>(f[at + 2]) << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

void StoreWord(Frame& f, size_t at, uint32_t w) {
  // Least significant byte first, the order LoadWord reads.
  for (size_t i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

const FrameKey& TheFrameKey() {
  static constexpr FrameKey key = MakeKey();
  return key;
}

Frame EncipherFrame(const Frame& plain, const FrameKey& key) {
  uint32_t a = LoadWord(plain, 1);
  uint32_t b = LoadWord(plain, 5);
  for (uint32_t r = 0; r < kHalfRounds; r += 2) {
    // b is updated from the old a, then a from the new b; DecipherFrame undoes a first and then b,
    // the reverse order.
    b += Mix(a) + r + key[r % 8];
    a += Mix(b) + (r + 1) + key[(r + 1) % 8];
  }
  Frame wire{};
  wire[0] = plain[0];
  StoreWord(wire, 1, a);
  StoreWord(wire, 5, b);
  return wire;
}

Frame DecipherFrame(const Frame& wire, const FrameKey& key) {
  uint32_t a = LoadWord(wire, 1);
  uint32_t b = LoadWord(wire, 5);
  // Signed counter from 62 down to 0, so the loop ends when r reaches -2 instead of wrapping.
  for (int r = kHalfRounds - 2; r >= 0; r -= 2) {
    const uint32_t ur = static_cast<uint32_t>(r);
    a -= Mix(b) + (ur + 1) + key[(ur + 1) % 8];
    b -= Mix(a) + ur + key[ur % 8];
  }
  Frame plain{};
  plain[0] = wire[0];
  StoreWord(plain, 1, a);
  StoreWord(plain, 5, b);
  return plain;
}

}  // namespace tremmox::device
