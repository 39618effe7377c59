#pragma once

// The four cluster tables of data/, compiled into the program: for the bindings (the Python
// module, the WebAssembly build) that have no table files beside them, and for every program
// whose table folder holds the shipped files unchanged, which then needs no parsing.

#include <memory>
#include <string>

#include "engine/ClusterTable.h"

namespace acip {

// The shipped tables; every call shares them. Natively they are read in place from a compiled
// image (ShippedImage.h), which costs nothing until a lookup touches it; the WebAssembly build,
// whose download would grow by the image, parses their text on the first call.
std::shared_ptr<const ClusterTables> ShippedTables();

// ShippedTables() when the four table files of directory are the shipped ones unchanged,
// byte for byte as far as their sizes and 128-bit hashes tell; null otherwise, and when a file
// can't be read, for the caller to load the folder as it stands and report what is wrong. Reads
// the four files through a small buffer, and only when their sizes are the shipped ones. Not in
// the WebAssembly build, which has no table folders.
std::shared_ptr<const ClusterTables> ShippedTablesIn(const std::string& directory);

}  // namespace acip
