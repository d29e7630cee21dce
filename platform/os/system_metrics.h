// The window-frame metrics a desktop window manager reports per DPI. Linux has no such
// service, so the values come from a small table: the metrics at 96 DPI, scaled as the
// system scales them (multiply by DPI, divide by 96, rounding to nearest).
#pragma once

#include <cstdint>

namespace qv::os {

enum class SystemMetric {
  cx_frame,          // width of the sizing frame
  cy_frame,          // height of the sizing frame
  cx_padded_border,  // extra border added to the sizing frame
  cx_min_track,      // smallest window width the user can drag to
  cy_min_track,      // smallest window height the user can drag to
};

// The metric at the given DPI (96 when `dpi` is 0).
std::int32_t system_metric_for_dpi(SystemMetric metric, std::uint32_t dpi);

}  // namespace qv::os
