#pragma once

#include "platform/forms/control.h"

#include <QWidget>

namespace platform {

// The widget of a windowed control: paints the control's windowless children and turns mouse
// presses into their clicks. A click fires when the left button goes down and up within the
// same control; the press of a double-click does not start a second click.
//
// When some of its windowless children answer clicks, the widget also takes the keyboard focus
// from Tab (never from a click, so the mouse changes nothing): Tab and Shift+Tab then walk those
// children in reading order before moving on to the next widget, Space or Return clicks the one
// the keyboard is on, and a focus frame marks it while the widget has the focus.
class ControlWidget : public QWidget {
public:
    ControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags = {});

    TWinControl* Control() const { return m_control; }
    // Takes the keyboard focus from Tab when some windowless child answers clicks.
    void UpdateFocusPolicy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Announce { No, Yes };
    void MoveKeyboardTo(TControl* control, Announce announce = Announce::Yes);

    TWinControl* m_control;
    bool m_clickAllowed = false;
};

} // namespace platform
