#pragma once

#include <functional>

namespace vrk {

/// Progress callback of long operations: "let the window process pending messages".
/// Operations call it once per item (line, row or section). The window processes events;
/// the command line and most tests pass NoPump or a counter.
using Pump = std::function<void()>;

/// A pump that does nothing.
inline void NoPump() {}

} // namespace vrk
