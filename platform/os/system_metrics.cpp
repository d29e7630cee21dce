/*
 * Computes window-frame metrics for a DPI by scaling fixed 96-DPI values, rounding to nearest.
 */
#include "platform/os/system_metrics.h"

namespace qv::os {

namespace {

std::int32_t at_96_dpi(SystemMetric metric) {
  switch (metric) {
    case SystemMetric::cx_frame:
      return 4;
    case SystemMetric::cy_frame:
      return 4;
    case SystemMetric::cx_padded_border:
      return 4;
    case SystemMetric::cx_min_track:
      return 136;
    case SystemMetric::cy_min_track:
      return 39;
  }
  return 0;
}

}  // namespace

std::int32_t system_metric_for_dpi(SystemMetric metric, std::uint32_t dpi) {
  if (dpi == 0) dpi = 96;
  const std::int64_t scaled = static_cast<std::int64_t>(at_96_dpi(metric)) * dpi;
  // Adding 48, half of 96, rounds to nearest: 4 at 144 DPI gives (576 + 48) / 96 = 6; the 64-bit
  // product avoids overflow.
  return static_cast<std::int32_t>((scaled + 48) / 96);
}

}  // namespace qv::os
