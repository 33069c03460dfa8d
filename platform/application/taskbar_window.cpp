#include "platform/application/taskbar_window.h"

#include "platform/core/dispatch.h"
#include "platform/forms/form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace platform {

TaskbarWindow::TaskbarWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.0);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(1, 1);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center());
}

void TaskbarWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (TForm* form = m_mainForm)
        Dispatch([form] { form->Close(); });
}

void TaskbarWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_mainForm)
        return;
    QWidget* form = m_mainForm->Handle();
    if (windowState() & Qt::WindowMinimized) {
        form->hide();
    } else if (!form->isVisible()) {
        // A window manager iconifies an owned window with its owner, and Qt keeps that state on
        // the hidden window: shown with it, the window would ask to be mapped hidden again and
        // stay iconic. It comes back in the normal state.
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
        form->show();
        form->raise();
        form->activateWindow();
    }
}

bool TaskbarWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_mainForm) {
        QWidget* form = m_mainForm->Handle();
        if (form->isVisible()) {
            form->raise();
            form->activateWindow();
        }
    }
    return QWidget::event(event);
}

} // namespace platform
