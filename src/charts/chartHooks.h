#pragma once

namespace chartCanvas {

// The object name of the plot's children that serve one drawing (work run at every layout, the
// arrangement of the floating boxes); clear_chart deletes them.
inline constexpr const char* HOOK_NAME = "chartLayoutHook";

} // namespace chartCanvas
