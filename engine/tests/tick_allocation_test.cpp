// The steady-state tick allocates nothing: this program counts every call of
// the global allocator and runs ticks between two readings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/tests/engine_fixture.h"
#include "platform/activation/tests/scoped_environment.h"

// GCC cannot see that the replaced operator new below pairs with the
// replaced delete, and warns at every std::free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tremmox::engine {
namespace {

using testing::EngineTest;
using testing::Points;

class TickAllocation : public EngineTest {
 protected:
  long CountDuring(int ticks) {
    allocations = 0;
    counting = true;
    for (int i = 0; i < ticks; ++i) e.TickAfter(14);
    counting = false;
    return allocations.load();
  }
};

TEST_F(TickAllocation, SteadyTicksAllocateNothing) {
  // A mixed scene: a looped vibration that changes every frame, an endless
  // hold, a repeating effect that restarts its cycle, a paused effect.
  const uint32_t looped = e->CreateEffect(2);
  e.AddVibration(looped, Points{{0, 100, 200}, {0, 255, 0}}, 0x0E0E, true);
  e.AddVibration(looped, Points{{0, kInfinite}, {10, 10}}, 0x004);
  const uint32_t repeating = e->CreateEffect(2);
  e.AddVibration(repeating, Points{{0, 70, 140}, {255, 0, 255}}, 0x202);
  const uint32_t paused = e->CreateEffect(3);
  e.AddVibration(paused, Points{{0, kInfinite}, {99, 99}}, 0x800);
  ASSERT_EQ(e->StartEffect(looped, kInfinite), 0);
  ASSERT_EQ(e->StartEffect(repeating, 1000000), 0);
  ASSERT_EQ(e->StartEffect(paused, kInfinite), 0);
  ASSERT_EQ(e->PauseEffect(paused), 0);
  fake.ReserveWrites(4096);
  e.Tick();  // takes the marks over: this one may allocate

  const size_t before = fake.WriteCount();
  EXPECT_EQ(CountDuring(1000), 0);
  EXPECT_GT(fake.WriteCount() - before, 500u);  // frames really went out
  ASSERT_TRUE(Copy(repeating));
  EXPECT_GT(Copy(repeating)->clkStart, 1000 + 140 * 50);  // and cycles restarted
}

TEST(SharedTickAllocation, SteadyTicksOfTheWriterAndOfAPublisherAllocateNothing) {
  const tremmox::testing::ScopedTempDir dir;
  const std::string folder = dir.path().string();
  std::atomic<uint64_t> now{1000};
  testing::FakeHid fake;
  fake.Plug(testing::FakeSeat{});
  fake.ReserveWrites(4096);
  const auto sharing = [&] { return SeatSharing{folder, [&now] { return now.load(); }}; };
  testing::TestEngine writer(&fake, sharing(), 1);
  testing::TestEngine publisher(&fake, sharing(), 2);
  for (testing::TestEngine* e : {&writer, &publisher}) {
    e->clock->Set(1000);
    ASSERT_EQ((*e)->Open(), kStatusOpen);
    const uint32_t id = (*e)->CreateEffect(2);
    e->AddVibration(id, Points{{0, 100, 200}, {0, 255, 0}}, 0x0E0E, true);
    e->AddVibration(id, Points{{0, kInfinite}, {10, 10}}, 0x004);
    ASSERT_EQ((*e)->StartEffect(id, kInfinite), 0);
    e->Tick();  // attaches to the segment and takes the marks over: may allocate
  }
  ASSERT_TRUE(writer->ShareWriter());
  ASSERT_FALSE(publisher->ShareWriter());

  const size_t before = fake.WriteCount();
  allocations = 0;
  counting = true;
  for (int i = 0; i < 500; ++i) {
    now += 14;
    writer.TickAfter(14);
    publisher.TickAfter(14);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(fake.WriteCount() - before, 250u);
}

TEST_F(TickAllocation, TheCounterSeesASynchronisationCopyRecords) {
  const uint32_t id = e->CreateEffect(2);
  e.AddVibration(id, Points{{0, 100}, {0, 255}});
  ASSERT_EQ(e->StartEffect(id, 1), 0);
  EXPECT_GT(CountDuring(1), 0);
}

}  // namespace
}  // namespace tremmox::engine
