#pragma once

// A low layer that reaches up: the check must refuse it.
#include "app/shell.hpp"
