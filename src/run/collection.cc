#include "run/collection.h"

namespace kestrove {

void CollectInbound(RunContext&) {}

}  // namespace kestrove
