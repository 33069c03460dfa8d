/*
 * Keeps the tree of controls and mirrors it onto Qt widgets. A windowed control owns a QWidget,
 * while graphic controls are painted by their parent into one image and repainted through the
 * parent's client widget. SetParent links a control into its parent's list, and the destructors
 * undo that link from either end. The list order is also the painting order, so hit testing walks
 * it backwards.
 */
#include "platform/forms/control.h"

#include "platform/forms/property_reader.h"
#include "platform/forms/screen.h"

#include <QWidget>

#include <algorithm>

namespace platform {

TControl::TControl(TComponent* owner) : TComponent(owner) { }

TControl::~TControl()
{
    // Keeps the parent from holding a dangling pointer. The derived part is already gone here, so
    // the cast in DetachWidget finds no TWinControl; that class has released its widget in its own
    // destructor.
    if (m_parent)
        m_parent->RemoveChild(this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (m_parent == parent)
        return;
    // The old parent lets go while m_parent still names it. The control then joins the end of the
    // new list, on top of its siblings; a null parent leaves it unattached.
    if (m_parent)
        m_parent->RemoveChild(this);
    m_parent = parent;
    if (m_parent)
        m_parent->InsertChild(this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    const QRect bounds(left, top, width, height);
    if (bounds == m_bounds)
        return;
    // Called before and after the change, because Invalidate uses m_bounds: the first call clears
    // the old place, the second draws the new one.
    Invalidate();
    m_bounds = bounds;
    Invalidate();
}

void TControl::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    Invalidate();
}

void TControl::SetFont(const TFont& font)
{
    m_font = font;
    // A font set here ends inheritance, or Loaded would overwrite it with the parent's.
    // SetFontColor and SetFontStyle come through here too, so changing one attribute has the same
    // effect.
    m_parentFont = false;
    FontChanged();
    Invalidate();
}

void TControl::SetFontColor(TColor color)
{
    TFont font = m_font;
    font.Color = color;
    SetFont(font);
}

void TControl::SetFontStyle(TFontStyles style)
{
    TFont font = m_font;
    font.Style = style;
    SetFont(font);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::Invalidate()
{
    // m_bounds is in the coordinates of the parent's client widget. Visibility is not checked, so
    // hiding a control repaints the area it leaves.
    if (m_parent && m_parent->ClientWidget() && dynamic_cast<TGraphicControl*>(this))
        m_parent->ClientWidget()->update(m_bounds);
}

// Returns false for a name it does not know. Order matters for the inheritance flags: Font clears
// m_parentFont, and a later ParentFont can set it again; Color and ParentColor work alike.
bool TControl::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"Left")
        SetBounds(reader.Int(name, value), Top(), Width(), Height());
    else if (name == u"Top")
        SetBounds(Left(), reader.Int(name, value), Width(), Height());
    else if (name == u"Width")
        SetBounds(Left(), Top(), reader.Int(name, value), Height());
    else if (name == u"Height")
        SetBounds(Left(), Top(), Width(), reader.Int(name, value));
    else if (name == u"Visible")
        SetVisible(reader.Bool(name, value));
    else if (name == u"Font") {
        m_font = reader.Font(name, value);
        m_parentFont = false;
    } else if (name == u"ParentFont")
        m_parentFont = reader.Bool(name, value);
    else if (name == u"Color") {
        m_color = reader.Color(name, value);
        m_parentColor = false;
    } else if (name == u"ParentColor")
        m_parentColor = reader.Bool(name, value);
    else if (name == u"OnClick")
        OnClick = reader.Method(name, value);
    else
        return false;
    return true;
}

void TControl::Loaded()
{
    // This copies the parent's values as they are now, so a parent that inherits as well must have
    // been resolved before its children.
    if (m_parent && m_parentFont)
        m_font = m_parent->Font();
    if (m_parent && m_parentColor)
        m_color = m_parent->Color();
}

void TControl::ChangeScale(int m, int d)
{
    SetBounds(ScaleRounded(Left(), m, d), ScaleRounded(Top(), m, d), ScaleRounded(Width(), m, d),
              ScaleRounded(Height(), m, d));
    if (!m_parentFont)
        m_font.Height = ScaleRounded(m_font.Height, m, d);
}

// ---------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { }

TWinControl::~TWinControl()
{
    // Children still here outlive this control, parentless; their widgets stay theirs. Whatever
    // else Qt parents to this widget (a tab bar, a style) goes with it.
    for (TControl* control : m_controls) {
        // The link is cleared directly because SetParent would call RemoveChild and erase from
        // m_controls during this loop.
        control->m_parent = nullptr;
        DetachWidget(control);
    }
    m_controls.clear();
    m_widget.reset();
}

void TWinControl::SetHandle(std::unique_ptr<QWidget> widget)
{
    m_widget = std::move(widget);
}

// Qt deletes child widgets along with their parent, but each windowed control owns its widget
// through m_widget. Detaching first prevents a second deletion.
void TWinControl::DetachWidget(TControl* child)
{
    auto* windowed = dynamic_cast<TWinControl*>(child);
    if (windowed && windowed->m_widget && windowed->m_widget->parentWidget())
        windowed->m_widget->setParent(nullptr);
}

void TWinControl::InsertChild(TControl* control)
{
    m_controls.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->Handle() && ClientWidget()) {
        // setParent hides the widget, so visibility is applied last, after the geometry has been
        // set relative to the new parent.
        windowed->Handle()->setParent(ClientWidget());
        windowed->Handle()->setGeometry(windowed->BoundsRect());
        windowed->Handle()->setVisible(windowed->Visible());
    }
}

// Also drops the pressed and focused pointers, which would otherwise outlive the child. The
// child's m_parent is left for the caller to update.
void TWinControl::RemoveChild(TControl* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    DetachWidget(control);
    if (m_pressed == control)
        m_pressed = nullptr;
    if (m_focused == control)
        m_focused = nullptr;
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    if (m_widget && !m_widget->isWindow())
        m_widget->setGeometry(BoundsRect());
}

void TWinControl::SetVisible(bool visible)
{
    TControl::SetVisible(visible);
    // A widget without a parent is a top-level window to Qt, and showing it would open it on the
    // screen by itself.
    if (m_widget && !m_widget->isWindow() && Parent())
        m_widget->setVisible(visible);
}

bool TWinControl::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"TabOrder") {
        m_tabOrder = reader.Int(name, value);
        return true;
    }
    return TControl::ReadProperty(name, value, reader);
}

TControl* TWinControl::ControlAtPos(const QPoint& point) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TControl* control = *it;
        if (dynamic_cast<TGraphicControl*>(control) && control->Visible() && control->BoundsRect().contains(point))
            return control;
    }
    return nullptr;
}

std::vector<TControl*> TWinControl::KeyboardOrder() const
{
    std::vector<TControl*> order;
    for (TControl* control : m_controls) {
        if (dynamic_cast<TGraphicControl*>(control) && control->Visible() && control->OnClick)
            order.push_back(control);
    }
    // Compares exact tops, then lefts: controls at (left 50, top 10), (5, 10) and (0, 12) come out
    // as 5, 50, 0. Controls at the same position keep their list order.
    std::stable_sort(order.begin(), order.end(), [](const TControl* a, const TControl* b) {
        return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    return order;
}

QColor TWinControl::ClientBackground() const
{
    return ColorToQColor(Color());
}

QImage TWinControl::PaintClient(const QSize& size)
{
    QImage canvas(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background has to cover it before the
    // controls are drawn in list order, later ones over earlier ones.
    canvas.fill(ClientBackground());
    for (TControl* control : m_controls) {
        auto* graphic = dynamic_cast<TGraphicControl*>(control);
        if (!graphic || !graphic->Visible())
            continue;
        const QRect clip = graphic->BoundsRect() & canvas.rect();
        if (!clip.isEmpty())
            graphic->PaintTo(canvas, clip);
    }
    return canvas;
}

// Covers hidden graphic children too, but does not descend into windowed ones.
void TWinControl::PreparePaintCaches()
{
    for (TControl* control : m_controls) {
        if (auto* graphic = dynamic_cast<TGraphicControl*>(control))
            graphic->PreparePaintCache();
    }
}

void TWinControl::ReleasePaintCaches()
{
    for (TControl* control : m_controls) {
        if (auto* graphic = dynamic_cast<TGraphicControl*>(control))
            graphic->ReleasePaintCache();
    }
}

} // namespace platform
