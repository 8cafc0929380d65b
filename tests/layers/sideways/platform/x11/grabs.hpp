#pragma once

// Two platform folders side by side may not include each other.
#include "platform/freedesktop/tray_item.hpp"
