// The shared layer.
#pragma once

#include "components/continuous_test/engine.h"
#include "app_info.h"
