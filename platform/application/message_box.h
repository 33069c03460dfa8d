#pragma once

#include <QString>

#include <functional>

class QFontMetrics;
class QWidget;

namespace platform {

enum class MessageBoxModality { Application, Task };

// An error box with one OK button.
struct MessageBoxRequest {
    QString text;
    QString caption;
    QWidget* owner = nullptr;
    MessageBoxModality modality = MessageBoxModality::Application;
};

// Shows the box and returns when the user has closed it. A long text without blanks (a path of
// thousands of characters) wraps within the box instead of running off its right edge.
void ShowMessageBox(const MessageBoxRequest& request);

// The text as the box lays it out in lines at most `width` pixels wide: a run without blanks that
// is wider (a long path) is broken into lines, after a path separator where one fits; otherwise
// unchanged. Only line breaks are added.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

// What ShowMessageBox does: Qt's box unless a test answers in place of the user.
using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;
MessageBoxPresenter& MessageBoxPresenterSeam();

} // namespace platform
