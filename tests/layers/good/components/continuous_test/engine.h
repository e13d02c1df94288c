// An engine in a subfolder of components.
#pragma once

#include "platform/platform.h"
#include <QObject>
#include <unicode/ucal.h>
