#pragma once
// Transitional: moved to platform/core/exceptions.h.
#include "platform/core/exceptions.h"
