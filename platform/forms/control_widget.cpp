#include "platform/forms/control_widget.h"

#include "platform/core/dispatch.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace platform {
namespace {
// The focus frame: a white ring just outside the control's focus rectangle, two pixels wide for
// a 25-pixel picture and as much wider as the picture is drawn larger, edged on both sides by a
// black line half as wide. White shows against the dark page and the dark rim of a button
// picture, black against the lighter patches of a background, so the frame shows against
// whatever it touches, where one colour alone would vanish somewhere.
struct FocusFrame {
    QRect inner; // the focus rectangle, left as it is
    int edge; // width of each black line
    int core; // width of the white ring
    QRect Outer() const { return inner.adjusted(-core - 2 * edge, -core - 2 * edge, core + 2 * edge, core + 2 * edge); }
};

FocusFrame FocusFrameOf(const TControl* control)
{
    const QRect inner = control->FocusRect();
    const int core = std::max(2, inner.width() / 12);
    return {inner, std::max(1, core / 2), core};
}

// What to repaint when the focus frame comes to a control or leaves it.
QRect FocusFrameArea(const TControl* control)
{
    return control->BoundsRect() | FocusFrameOf(control).Outer();
}

void PaintFocusFrame(QPainter& painter, const FocusFrame& frame)
{
    const QRect outer = frame.Outer();
    const QRect blackOuter = outer;
    const QRect white = outer.adjusted(frame.edge, frame.edge, -frame.edge, -frame.edge);
    const QRect blackInner = white.adjusted(frame.core, frame.core, -frame.core, -frame.core);
    painter.save();
    painter.setClipRegion(QRegion(blackOuter).subtracted(frame.inner));
    painter.fillRect(blackOuter, QColor(Qt::black));
    painter.setClipRegion(QRegion(white).subtracted(blackInner));
    painter.fillRect(white, QColor(Qt::white));
    painter.restore();
}
} // namespace

ControlWidget::ControlWidget(TWinControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_control(control)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ControlWidget::UpdateFocusPolicy()
{
    setFocusPolicy(m_control->KeyboardOrder().empty() ? Qt::NoFocus : Qt::TabFocus);
}

void ControlWidget::paintEvent(QPaintEvent*)
{
    Dispatch([this] {
        const QImage client = m_control->PaintClient(size());
        QPainter painter(this);
        painter.drawImage(0, 0, client);
        TControl* focused = m_control->FocusedControl();
        if (hasFocus() && focused && focused->Visible())
            PaintFocusFrame(painter, FocusFrameOf(focused));
    });
}

void ControlWidget::MoveKeyboardTo(TControl* control, Announce announce)
{
    TControl* previous = m_control->FocusedControl();
    m_control->SetFocusedControl(control);
    if (previous)
        update(FocusFrameArea(previous));
    if (control) {
        update(FocusFrameArea(control));
        // When the widget takes the focus with this move, Qt's own announcement of the focus
        // names the button (see accessibility.h); a move inside it is announced here. The
        // widget's interface gives the button that has the keyboard as its focus child.
        if (announce == Announce::Yes && hasFocus() && QAccessible::isActive()) {
            QAccessibleInterface* self = QAccessible::queryAccessibleInterface(this);
            if (QAccessibleInterface* item = self ? self->focusChild() : nullptr; item && item->object() == nullptr) {
                QAccessibleEvent focus(item, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

void ControlWidget::focusInEvent(QFocusEvent* event)
{
    const std::vector<TControl*> order = m_control->KeyboardOrder();
    TControl* current = m_control->FocusedControl();
    const bool known = current && std::find(order.begin(), order.end(), current) != order.end();
    if (event->reason() == Qt::TabFocusReason || (!known && event->reason() != Qt::BacktabFocusReason))
        MoveKeyboardTo(order.empty() ? nullptr : order.front(), Announce::No);
    else if (event->reason() == Qt::BacktabFocusReason)
        MoveKeyboardTo(order.empty() ? nullptr : order.back(), Announce::No);
    QWidget::focusInEvent(event);
}

void ControlWidget::focusOutEvent(QFocusEvent* event)
{
    if (TControl* focused = m_control->FocusedControl())
        update(FocusFrameArea(focused));
    QWidget::focusOutEvent(event);
}

// A page that the tab control puts away, or a window that goes out of sight, keeps no decoded
// pictures; its next paint decodes them again.
void ControlWidget::hideEvent(QHideEvent* event)
{
    m_control->ReleasePaintCaches();
    QWidget::hideEvent(event);
}

bool ControlWidget::focusNextPrevChild(bool next)
{
    const std::vector<TControl*> order = m_control->KeyboardOrder();
    const auto at = std::find(order.begin(), order.end(), m_control->FocusedControl());
    if (hasFocus() && at != order.end()) {
        if (next && at + 1 != order.end()) {
            MoveKeyboardTo(*(at + 1));
            return true;
        }
        if (!next && at != order.begin()) {
            MoveKeyboardTo(*(at - 1));
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void ControlWidget::keyPressEvent(QKeyEvent* event)
{
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    TControl* focused = m_control->FocusedControl();
    if (press && event->modifiers() == Qt::NoModifier && focused && focused->Visible()) {
        event->accept();
        if (!event->isAutoRepeat())
            Dispatch([focused] { focused->Click(); });
        return;
    }
    QWidget::keyPressEvent(event);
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
