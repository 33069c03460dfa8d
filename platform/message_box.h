#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

enum class MessageBoxIcon { Error };
enum class MessageBoxModality { Application, Task };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MessageBoxIcon icon = MessageBoxIcon::Error;
    QWidget* owner = nullptr;
    MessageBoxModality modality = MessageBoxModality::Application;
};

// Shows a box with one OK button and returns when the user has closed it. Tests install a hook
// that answers in place of the user.
void ShowMessageBox(const MessageBoxRequest& request);

using MessageBoxHook = std::function<void(const MessageBoxRequest&)>;
class ScopedMessageBoxHook {
public:
    explicit ScopedMessageBoxHook(MessageBoxHook hook);
    ~ScopedMessageBoxHook();
    ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
    ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

private:
    MessageBoxHook m_previous;
};

} // namespace platform
