#pragma once

// The control base. Windowed controls (TWinControl) own a QWidget; windowless ones
// (TGraphicControl: labels, images) have none and are painted by their parent, in creation
// order, each clipped to its own rectangle, and hit-tested by it, topmost first.
//
// A windowed control is the one owner of its widget. Its parent control's widget is the widget's
// Qt parent only while the two are joined, to place it on screen: the child's widget is taken off
// again when the child leaves or the parent goes, so Qt's parent chain never deletes a widget
// that a control holds, and controls may be destroyed in any order.

#include "platform/core/components.h"
#include "platform/forms/font_color.h"

#include <QImage>
#include <QJsonValue>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace platform {

class TWinControl;
class PropertyReader;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return m_bounds.left(); }
    int Top() const { return m_bounds.top(); }
    int Width() const { return m_bounds.width(); }
    int Height() const { return m_bounds.height(); }
    QRect BoundsRect() const { return m_bounds; }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);

    const TFont& Font() const { return m_font; }
    void SetFont(const TFont& font);
    void SetFontColor(TColor color);
    void SetFontStyle(TFontStyles style);
    bool ParentFont() const { return m_parentFont; }
    TColor Color() const { return m_color; }

    TNotifyEvent OnClick;
    virtual void Click();
    // What the keyboard's focus frame surrounds, in the parent's client coordinates.
    virtual QRect FocusRect() const { return m_bounds; }

    // What a screen reader announces for this control; empty for controls it should skip.
    virtual QString AccessibleName() const { return m_accessibleName; }
    void SetAccessibleName(const QString& name) { m_accessibleName = name; }

    // Reads one property of the layout; false when the class has no such property.
    virtual bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader);
    // Called once the whole layout is read, in creation order (parents before children).
    virtual void Loaded();
    // Scales stored positions and sizes by m / d (resolution other than the designed one).
    virtual void ChangeScale(int m, int d);

protected:
    virtual void FontChanged() { }
    void Invalidate();

    TFont m_font;
    bool m_parentFont = true;
    TColor m_color = clBtnFace;
    bool m_parentColor = true;

private:
    friend class TWinControl;
    QString m_accessibleName;
    TWinControl* m_parent = nullptr;
    QRect m_bounds;
    bool m_visible = true;
};

class TGraphicControl : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TGraphicControl"; }

    // Paints into the parent's canvas (parent's client coordinates); `clip` is this control's
    // rectangle cut to the parent's client area.
    virtual void PaintTo(QImage& canvas, const QRect& clip) = 0;
    // Starts building, off this thread, what the next paint needs, for a control about to be seen.
    virtual void PreparePaintCache() { }
    // Frees what the control keeps only to paint faster; the next paint builds it again.
    virtual void ReleasePaintCache() { }
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    QWidget* Handle() const { return m_widget.get(); }
    // The widget that holds this control's children (a page for a tab control's pages).
    virtual QWidget* ClientWidget() const { return m_widget.get(); }

    const std::vector<TControl*>& Controls() const { return m_controls; }
    // The topmost visible windowless control whose rectangle holds `point`, or nullptr.
    TControl* ControlAtPos(const QPoint& point) const;
    // Paints the background and the windowless children into an image of the client area.
    QImage PaintClient(const QSize& size);
    // For a client area about to be seen: the windowless children start building their paint
    // caches (a page's background decodes on another thread while start-up goes on).
    void PreparePaintCaches();
    // Called when the client area goes out of sight: the windowless children free their paint
    // caches (a hidden page keeps no decoded background).
    void ReleasePaintCaches();

    // The windowless child that the left mouse button went down on, until it comes up again.
    TControl* PressedControl() const { return m_pressed; }
    void SetPressedControl(TControl* control) { m_pressed = control; }

    // The visible windowless children that answer clicks, in reading order (top to bottom, then
    // left to right): the order in which the keyboard visits them.
    std::vector<TControl*> KeyboardOrder() const;
    // The windowless child that the keyboard is on, or nullptr; it counts only while this
    // control's widget has the keyboard focus.
    TControl* FocusedControl() const { return m_focused; }
    void SetFocusedControl(TControl* control) { m_focused = control; }

    void SetBounds(int left, int top, int width, int height) override;
    void SetVisible(bool visible) override;
    bool ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader) override;

    int TabOrder() const { return m_tabOrder; }
    virtual bool CanFocus() const { return false; }

protected:
    // The control's widget, deleted with the control.
    void SetHandle(std::unique_ptr<QWidget> widget);
    virtual void InsertChild(TControl* control);
    virtual void RemoveChild(TControl* control);
    virtual QColor ClientBackground() const;

private:
    friend class TControl;
    // Takes a windowed child's widget off this control's widgets, Qt's parent chain included.
    static void DetachWidget(TControl* child);

    std::unique_ptr<QWidget> m_widget;
    std::vector<TControl*> m_controls;
    TControl* m_pressed = nullptr;
    TControl* m_focused = nullptr;
    int m_tabOrder = -1;
};

} // namespace platform
