#include "platform/forms/control_widget.h"

#include "platform/core/dispatch.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

ControlWidget::ControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_control(control)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ControlWidget::paintEvent(QPaintEvent*)
{
    Dispatch([this] {
        const QImage client = m_control->PaintClient(size());
        QPainter painter(this);
        painter.drawImage(0, 0, client);
    });
}

void ControlWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_control->SetPressedControl(m_control->ControlAtPos(event->position().toPoint()));
        m_clickAllowed = true;
    }
    QWidget::mousePressEvent(event);
}

void ControlWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_control->SetPressedControl(m_control->ControlAtPos(event->position().toPoint()));
        m_clickAllowed = false;
    }
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TControl* pressed = m_control->PressedControl();
    m_control->SetPressedControl(nullptr);
    if (pressed && m_clickAllowed && m_control->ControlAtPos(event->position().toPoint()) == pressed)
        Dispatch([pressed] { pressed->Click(); });
}

} // namespace platform
