#pragma once

#include <QString>

namespace platform {

// The program's own texts in the user's language: Russian where the locale asks for Russian
// messages, else as written, in English. They come from the translation built into the program
// (resources/translations/), read on first use, so that texts written before the Qt application
// exists (the command line, the display check) are translated too. The name is lupdate's: it
// collects every translate("Context", "text") call into the translation's source file.
QString translate(const char* context, const char* sourceText);

// Once the Qt application exists: Qt's own texts (a message box's buttons) follow the user's
// language from Qt's translations, and the program's reach QCoreApplication::translate as well.
void InstallTranslators();

} // namespace platform
