#pragma once

namespace platform {

// Makes the windowless controls that have an accessible name (titles, image buttons) visible to
// screen readers as children of their parent's widget, in reading order, and makes Qt's focus
// announcement for a control widget name the windowless button that has its keyboard. Idempotent;
// an update handler installed before the first call (a test's recorder) gets every event after
// this one has passed it on.
void InstallAccessibility();

} // namespace platform
