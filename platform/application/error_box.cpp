/*
 * Turns an exception into the request for an error box and hands it to ShowMessageBox, either
 * modal to the program with an owner or, for a fatal error, without one.
 */
#include "platform/application/error_box.h"

#include "platform/application/message_box.h"

#include <QFileInfo>

namespace platform {

QString ErrorBoxText(const Exception& e)
{
    QString message = e.Message();
    const Exception& innermost = e.BaseException();
    if (&innermost != &e && !innermost.Message().isEmpty())
        message = innermost.Message();
    // The test is on character codes: "not found" gains a full stop, while "Stop!" does not, as
    // '!' comes before '.'.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        message += QLatin1Char('.');
    return message;
}

void ShowErrorBox(const Exception& e, const QString& caption, QWidget* owner)
{
    MessageBoxRequest request;
    request.text = ErrorBoxText(e);
    request.caption = caption;
    request.owner = owner;
    request.modality = MessageBoxModality::Application;
    ShowMessageBox(request);
}

void ShowFatalErrorBox(const char* className, const QString& message, const QString& executablePath)
{
    MessageBoxRequest request;
    request.caption = QStringLiteral("Application Error");
    // One call to arg fills all three, so a '%1' in the message stays.
    request.text = QStringLiteral("Exception %1 in module %2.\n%3")
                       .arg(QLatin1StringView(className), QFileInfo(executablePath).fileName(), message);
    request.owner = nullptr;
    request.modality = MessageBoxModality::Task;
    ShowMessageBox(request);
}

} // namespace platform
