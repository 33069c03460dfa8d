#pragma once

#include "platform/core/exceptions.h"

#include <QString>

class QWidget;

namespace platform {

// The message that the error box shows for `e`: the innermost inner exception's message when
// that is not empty, else e's own, with a full stop appended when it ends in a character above
// the full stop.
QString ErrorBoxText(const Exception& e);

// The box for a failure that a handler let escape: modal to the whole program, owned by `owner`.
void ShowErrorBox(const Exception& e, const QString& caption, QWidget* owner);

// The box for a failure that ends the program before its window exists.
void ShowFatalErrorBox(const char* className, const QString& message, const QString& executablePath);

} // namespace platform
