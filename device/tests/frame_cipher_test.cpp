#include "device/frame_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace tremmox::device {
namespace {

Frame RandomFrame(std::mt19937& rng) {
  Frame f{};
  for (auto& b : f) b = static_cast<uint8_t>(rng());
  f[0] = 0;
  return f;
}

TEST(FrameCipher, RandomReportsDecipherBackFromTheirWireReports) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 10000; ++i) {
    const Frame plain = RandomFrame(rng);
    const Frame wire = EncipherFrame(plain);
    ASSERT_EQ(DecipherFrame(wire), plain) << "frame " << i;
  }
}

TEST(FrameCipher, IdenticalReportsGiveIdenticalWireReports) {
  const Frame plain{0, 255, 0, 0, 0, 0, 0, 0x12, 0x34};
  EXPECT_EQ(EncipherFrame(plain), EncipherFrame(plain));
  // A zero frame is enciphered too, always to the same bytes, and not to zeros.
  const Frame zero{};
  const Frame wireZero = EncipherFrame(zero);
  EXPECT_EQ(wireZero, EncipherFrame(zero));
  EXPECT_EQ(wireZero[0], 0);
  EXPECT_NE(wireZero, zero);
}

TEST(FrameCipher, FillerChangesTheWholeWireReport) {
  const Frame a{0, 10, 20, 30, 40, 50, 60, 0x00, 0x01};
  const Frame b{0, 10, 20, 30, 40, 50, 60, 0x00, 0x02};
  const Frame wa = EncipherFrame(a);
  const Frame wb = EncipherFrame(b);
  EXPECT_NE(wa, wb);
  // The filler enters word B, and the rounds carry it into word A as well.
  EXPECT_NE(std::vector<uint8_t>(wa.begin() + 1, wa.begin() + 5),
            std::vector<uint8_t>(wb.begin() + 1, wb.begin() + 5));
}

TEST(FrameCipher, KeyWordsAreDistinct) {
  const FrameKey& key = TheFrameKey();
  EXPECT_EQ(std::set<uint32_t>(key.begin(), key.end()).size(), key.size());
}

}  // namespace
}  // namespace tremmox::device
