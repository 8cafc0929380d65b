#pragma once

#include "base/window_labels.hpp"

namespace velquor::windows {

using base::is_pooled;
using base::kChartKeyPrefix;
using base::kMain;
using base::kPanelKeyPrefix;
using base::kPooledLabels;
using base::kPooledPrefix;

}  // namespace velquor::windows
