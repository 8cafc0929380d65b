#pragma once

#include "base/config.hpp"
