#include "platform/message_box.h"

#include <QMessageBox>

namespace platform {
namespace {
MessageBoxHook g_hook;
}

void ShowMessageBox(const MessageBoxRequest& request)
{
    if (g_hook) {
        g_hook(request);
        return;
    }
    QMessageBox box(QMessageBox::Critical, request.caption, request.text, QMessageBox::Ok, request.owner);
    // Modal to the whole program: no other window takes input while the box is open, but
    // painting and device notices go on being dispatched.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

ScopedMessageBoxHook::ScopedMessageBoxHook(MessageBoxHook hook) : m_previous(std::move(g_hook))
{
    g_hook = std::move(hook);
}

ScopedMessageBoxHook::~ScopedMessageBoxHook()
{
    g_hook = std::move(m_previous);
}

} // namespace platform
