/*
 * Looks up the program's texts in a built-in translation, falling back to the source text, and
 * installs that translator and Qt's own in the application.
 */
#include "platform/core/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {
namespace {

// The locale's first language that has a translation wins; English needs none.
QTranslator& ProgramTranslator()
{
    static QTranslator translator;
    // Loaded once, on the first call; a failed load leaves the translator empty.
    static const bool loaded = translator.load(QLocale(), QStringLiteral("anekdoty-tulv"), QStringLiteral("_"),
                                               QStringLiteral(":/translations"));
    Q_UNUSED(loaded);
    return translator;
}

} // namespace

QString translate(const char* context, const char* sourceText)
{
    const QString translated = ProgramTranslator().translate(context, sourceText);
    return translated.isEmpty() ? QString::fromUtf8(sourceText) : translated;
}

void InstallTranslators()
{
    // Static, because installTranslator keeps the pointer without taking ownership; once loaded, a
    // further call skips it.
    static QTranslator qtTexts;
    if (qtTexts.isEmpty()
        && qtTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    if (!ProgramTranslator().isEmpty())
        QCoreApplication::installTranslator(&ProgramTranslator());
}

} // namespace platform
