// The engine of the process. It is made during the static initialisation of
// the library that holds it (so at library load) and torn down when the
// library is unloaded or the process ends.
//
// The way out is bounded: the teardown silences and closes the seat on a
// thread of its own and waits for it at most kExitWaitMs (long enough for a
// write in progress and the zero frame on a slow seat). A seat that does
// not answer in that time (each exchange with it may take up to the HID
// services' time-out) does not hold up the exit of the host: the engine is
// then left as it is, its closing still running, for the process to end.
#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

// As long as Close waits: a slow seat is still left silent at the exit.
constexpr uint32_t kExitWaitMs = kCloseWaitMs;

struct ProcessEngine {
  VibroEngine* engine = new VibroEngine(SystemServices());
  ~ProcessEngine() {
    if (engine->ShutDown(kExitWaitMs)) delete engine;
  }
};

ProcessEngine processEngine;

}  // namespace

VibroEngine& Engine() { return *processEngine.engine; }

}  // namespace tremmox::engine
