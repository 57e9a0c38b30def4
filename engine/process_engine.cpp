// The engine of the process. It is made during the static initialisation of
// the library that holds it (so at library load) and torn down by its
// destructor when the library is unloaded or the process ends.
#include "engine/vibro_engine.h"

namespace tremmox::engine {
namespace {

VibroEngine processEngine{SystemServices()};

}  // namespace

VibroEngine& Engine() { return processEngine; }

}  // namespace tremmox::engine
