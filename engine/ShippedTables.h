#pragma once

// The four cluster tables of data/, compiled in: for the bindings (the Python module, the
// WebAssembly build) that have no table files beside them.

#include <memory>

#include "engine/ClusterTable.h"

namespace acip {

// Parsed on the first call; every later call shares them.
std::shared_ptr<const ClusterTables> ShippedTables();

}  // namespace acip
