#pragma once

#include "platform/application.h"
#include "platform/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

namespace platform {

// Makes the windowless controls that have an accessible name (titles, image buttons) visible to
// screen readers as children of their parent's widget. Idempotent.
void InstallAccessibility();

// The widget of a windowed control: paints the control's windowless children and turns mouse
// presses into their clicks. A click fires when the left button goes down and up within the
// same control; the press of a double-click does not start a second click.
class ControlWidget : public QWidget {
public:
    ControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags = {})
        : QWidget(parent, flags), m_control(control)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        InstallAccessibility();
    }

    TWinControl* Control() const { return m_control; }

    void Forget(TControl* control)
    {
        if (m_pressed == control)
            m_pressed = nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        Dispatch([this] {
            const QImage client = m_control->PaintClient(size());
            QPainter painter(this);
            painter.drawImage(0, 0, client);
        });
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressed = m_control->ControlAtPos(event->position().toPoint());
            m_clickAllowed = true;
        }
        QWidget::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_pressed = m_control->ControlAtPos(event->position().toPoint());
            m_clickAllowed = false;
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        TControl* pressed = m_pressed;
        m_pressed = nullptr;
        if (pressed && m_clickAllowed && m_control->ControlAtPos(event->position().toPoint()) == pressed)
            Dispatch([pressed] { pressed->Click(); });
    }

    TWinControl* m_control;

private:
    TControl* m_pressed = nullptr;
    bool m_clickAllowed = false;
};

} // namespace platform
