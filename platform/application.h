#pragma once
// Transitional: moved to platform/application/application.h.
#include "platform/application/application.h"
