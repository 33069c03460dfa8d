#pragma once

#include <QString>

#include <functional>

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

// Shows the box and returns when the user has closed it.
void ShowMessageBox(const MessageBoxRequest& request);

// What ShowMessageBox does: Qt's box unless a test answers in place of the user.
using MessageBoxPresenter = std::function<void(const MessageBoxRequest&)>;
MessageBoxPresenter& MessageBoxPresenterSeam();

} // namespace platform
