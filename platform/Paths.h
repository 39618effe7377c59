#pragma once

// Where the running program is, so that it can find what was installed beside it.

#include <string>

namespace acip {

// The folder that holds the running executable, with links resolved; empty when the system
// can't tell.
std::string ExecutableFolder();

}  // namespace acip
