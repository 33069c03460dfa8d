#pragma once
// Transitional: moved to platform/application/message_box.h; the hook is now
// MessageBoxPresenterSeam() with ScopedOverride.
#include "platform/application/message_box.h"
#include "platform/core/scoped_override.h"

namespace platform {
using MessageBoxHook = MessageBoxPresenter;
class ScopedMessageBoxHook : ScopedOverride<MessageBoxPresenter> {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook) : ScopedOverride(MessageBoxPresenterSeam(), std::move(hook)) {}
};
} // namespace platform
