#pragma once

#include "platform/forms/control.h"

#include <QWidget>

namespace platform {

// The widget of a windowed control: paints the control's windowless children and turns mouse
// presses into their clicks. A click fires when the left button goes down and up within the
// same control; the press of a double-click does not start a second click.
class ControlWidget : public QWidget {
public:
    ControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags = {});

    TWinControl* Control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TWinControl* m_control;
    bool m_clickAllowed = false;
};

} // namespace platform
