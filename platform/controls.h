#pragma once
// Transitional: the controls moved to platform/forms/.
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"
#include "platform/forms/screen.h"
