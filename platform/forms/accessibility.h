#pragma once

namespace platform {

// Makes the windowless controls that have an accessible name (titles, image buttons) visible to
// screen readers as children of their parent's widget. Idempotent.
void InstallAccessibility();

} // namespace platform
