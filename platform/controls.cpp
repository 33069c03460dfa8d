/*
 * Builds a tree of controls on top of Qt widgets. Labels and images have no widget: their parent
 * paints them in PaintClient and finds them for the mouse in ControlAtPos, while page controls,
 * tab sheets and forms each hold a widget. A layout is read property by property, a class taking
 * the names it knows and passing the rest to its base. Loaded then settles what depends on the
 * whole layout, such as inherited fonts, scaling, label sizes and the active page.
 */
#include "platform/controls.h"

#include "platform/control_widget.h"

#include "platform/application.h"
#include "platform/exceptions.h"
#include "platform/graphics/compositing.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/png_image.h"
#include "platform/layout_reader.h"
#include "platform/resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

int g_screenPpi = 0;

class PageControlWidget : public QTabWidget {
public:
    explicit PageControlWidget(QWidget* parent) : QTabWidget(parent) {}
};

} // namespace

// The form's window. Closing it is the close sequence: the window hides and, for the main form,
// the application terminates.
class FormWidget : public ControlWidget {
public:
    FormWidget(TForm* form) : ControlWidget(form, nullptr, Qt::Window), m_form(form) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (Application && Application->MainForm() == m_form)
            Application->Terminate();
    }

    bool event(QEvent* event) override
    {
        // The focus moves when it is nowhere or outside this form; a control inside the form that
        // already has it keeps it.
        if (event->type() == QEvent::WindowActivate) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !isAncestorOf(focus))
                Dispatch([this] { m_form->FocusFirstControl(); });
        }
        return ControlWidget::event(event);
    }

private:
    TForm* m_form;
};

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits, as that of two ints can overflow 32. Half the divisor is
    // added away from zero before the division cuts towards it, so halves round outwards: 5 * 1 /
    // 2 gives (5 + 1) / 2 = 3, and -5 * 1 / 2 gives (-5 - 1) / 2 = -3.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long rounded = (product >= 0) == (c > 0) ? product + (c > 0 ? half : -half)
                                                         : product - (c > 0 ? half : -half);
    return int(rounded / c);
}

bool VisualStylesInEffect()
{
    // Qt's style named "windows" is the unthemed one; a different style, or none, counts as
    // themed. Labels take their default transparency from this and tab sheets their background.
    QStyle* style = QApplication::style();
    return !style || style->name().compare(u"windows", Qt::CaseInsensitive) != 0;
}

int ScreenPixelsPerInch()
{
    if (g_screenPpi > 0)
        return g_screenPpi;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// Zero or less hands the choice back to the screen. A form reads the value when it scales itself
// in Loaded, so this call does not resize one already loaded.
void SetScreenPixelsPerInch(int ppi)
{
    g_screenPpi = ppi;
}

// ---------------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Leaves the parent's list so that it is no longer painted or hit. A parent that went first has
// set m_parent to null, and nothing is called on it.
TControl::~TControl()
{
    if (m_parent)
        m_parent->RemoveChild(this);
}

void TControl::SetParent(TWinControl* parent)
{
    // Inserting again under the same parent would list the control twice. Otherwise it leaves the
    // old parent first, so it stands in one list at a time.
    if (m_parent == parent)
        return;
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
    // Invalidate works on the current bounds, so it runs once for the area being left and once for
    // the area taken up.
    Invalidate();
    m_bounds = bounds;
    BoundsChanged();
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
    // Cleared so that Loaded does not replace this font with the parent's. FontChanged comes
    // before the repaint, as a label changes its size there.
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
    // m_bounds are in the coordinates of the parent's client widget. A windowed control is left
    // out, as Qt repaints its widget.
    if (m_parent && m_parent->ClientWidget() && dynamic_cast<TGraphicControl*>(this))
        m_parent->ClientWidget()->update(m_bounds);
}

bool TControl::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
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
    // The parent's values are copied, so the parent needs its final font and colour before this
    // runs.
    if (m_parent && m_parentFont)
        m_font = m_parent->Font();
    if (m_parent && m_parentColor)
        m_color = m_parent->Color();
}

void TControl::ChangeScale(int m, int d)
{
    // With m = 16 and d = 13, a left edge of 10 becomes 12 and a width of 75 becomes 92. A font
    // shared with the parent is not scaled here, since Loaded copies the parent's.
    SetBounds(MulDiv(Left(), m, d), MulDiv(Top(), m, d), MulDiv(Width(), m, d), MulDiv(Height(), m, d));
    if (!m_parentFont)
        m_font.Height = MulDiv(m_font.Height, m, d);
}

// ---------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    // Children go first (they were created later and are destroyed earlier by the owner);
    // whatever Qt still parents to this widget goes with it.
    for (TControl* control : m_controls)
        control->m_parent = nullptr;
    m_controls.clear();
    delete m_widget;
}

void TWinControl::SetHandle(QWidget* widget)
{
    m_widget = widget;
}

void TWinControl::InsertChild(TControl* control)
{
    m_controls.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->Handle() && ClientWidget()) {
        windowed->Handle()->setParent(ClientWidget());
        windowed->Handle()->setGeometry(windowed->BoundsRect());
        // QWidget::setParent hides the widget, so its visibility is set again afterwards.
        windowed->Handle()->setVisible(windowed->Visible());
    }
}

void TWinControl::RemoveChild(TControl* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    // The widget may remember this control as the one being pressed; without Forget the release of
    // the button could click a control that has gone.
    if (auto* widget = dynamic_cast<ControlWidget*>(ClientWidget()))
        widget->Forget(control);
}

void TWinControl::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    // A top-level window is left alone: its size and place come from ApplyWindowSettings.
    if (m_widget && !m_widget->isWindow())
        m_widget->setGeometry(BoundsRect());
}

void TWinControl::SetVisible(bool visible)
{
    TControl::SetVisible(visible);
    if (m_widget && !m_widget->isWindow() && Parent())
        m_widget->setVisible(visible);
}

bool TWinControl::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    if (name == u"TabOrder") {
        m_tabOrder = reader.Int(name, value);
        return true;
    }
    return TControl::ReadProperty(name, value, reader);
}

TControl* TWinControl::ControlAtPos(const QPoint& point) const
{
    // PaintClient draws the list from first to last, so the last one drawn lies on top, and the
    // search starts there. The whole rectangle counts, transparent parts of a picture included.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TControl* control = *it;
        if (dynamic_cast<TGraphicControl*>(control) && control->Visible() && control->BoundsRect().contains(point))
            return control;
    }
    return nullptr;
}

QColor TWinControl::ClientBackground() const
{
    return ColorToQColor(Color());
}

QImage TWinControl::PaintClient(const QSize& size)
{
    QImage canvas(size, QImage::Format_RGB32);
    // ControlWidget declares to Qt that it paints all of its area itself, so the background must
    // cover the whole canvas before the controls are drawn.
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

// ---------------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner), m_transparent(VisualStylesInEffect()) {}

void TLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetColor(TColor color)
{
    m_color = color;
    m_parentColor = false;
    Invalidate();
}

void TLabel::FontChanged()
{
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // While the layout is being read, caption and font may arrive in any order; Loaded clears the
    // flag and measures once.
    if (m_loading)
        return;
    // Auto-size: one line, the left edge fixed.
    const QFontMetrics metrics(m_font.ToQFont());
    SetBounds(Left(), Top(), metrics.horizontalAdvance(m_caption), metrics.height());
}

void TLabel::Loaded()
{
    // The base class comes first because it may bring in the parent's font, which the measuring
    // needs. With the flag still set AdjustBounds would return at once.
    TGraphicControl::Loaded();
    m_loading = false;
    AdjustBounds();
}

bool TLabel::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    if (name == u"Caption") {
        m_caption = reader.String(name, value);
        return true;
    }
    return TGraphicControl::ReadProperty(name, value, reader);
}

void TLabel::PaintTo(QImage& canvas, const QRect& clip)
{
    QPainter painter(&canvas);
    painter.setClipRect(clip);
    if (!m_transparent)
        painter.fillRect(BoundsRect(), ColorToQColor(Color()));
    const QFont font = m_font.ToQFont();
    painter.setFont(font);
    painter.setPen(ColorToQColor(m_font.Color));
    // drawText takes the baseline, not the top: with Top at 20 and an ascent of 12 the text stands
    // on 32.
    painter.drawText(QPoint(Left(), Top() + QFontMetrics(font).ascent()), m_caption);
}

// ---------------------------------------------------------------------------------------------

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {}
TImage::~TImage() = default;

bool TImage::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    if (name == u"Picture") {
        // The picture is an object naming a class and a resource; the class picks the decoder, and
        // a class other than the two goes to InvalidValue.
        if (!value.isObject())
            reader.InvalidValue(name);
        const QJsonObject picture = value.toObject();
        const QString graphicClass = reader.String(QStringLiteral("Picture.class"), picture.value(u"class"));
        const QString resource = reader.String(QStringLiteral("Picture.resource"), picture.value(u"resource"));
        const TResourceStream stream(HInstance(), resource, QStringLiteral("RCDATA"));
        if (graphicClass == u"TJPEGImage")
            m_jpeg = std::make_unique<TJPEGImage>(stream.Bytes());
        else if (graphicClass == u"TPngImage")
            m_png = std::make_unique<TPngImage>(stream.Bytes());
        else
            reader.InvalidValue(name);
        return true;
    }
    // The pictures are always drawn at their own size from the top-left corner; the layout
    // may state that, but nothing else.
    if (name == u"Center" || name == u"Stretch" || name == u"Proportional" || name == u"AutoSize") {
        if (reader.Bool(name, value))
            reader.InvalidValue(name);
        return true;
    }
    return TGraphicControl::ReadProperty(name, value, reader);
}

void TImage::PaintTo(QImage& canvas, const QRect& clip)
{
    if (m_jpeg)
        Blit(canvas, BoundsRect().topLeft(), m_jpeg->Decoded(), clip);
    else if (m_png)
        CompositeStraightAlpha(canvas, BoundsRect().topLeft(), m_png->Pixels(), clip);
}

// ---------------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner)
{
    SetHandle(new PageControlWidget(nullptr));
}

QTabWidget* TPageControl::TabWidget() const
{
    return static_cast<QTabWidget*>(Handle());
}

void TPageControl::InsertChild(TControl* control)
{
    TWinControl::InsertChild(control);
    if (auto* page = dynamic_cast<TTabSheet*>(control)) {
        m_pages.push_back(page);
        // addTab moves the page's widget into the tab widget, which shows and hides it from then
        // on.
        TabWidget()->addTab(page->Handle(), page->Caption());
    }
}

void TPageControl::RemoveChild(TControl* control)
{
    if (auto* page = dynamic_cast<TTabSheet*>(control)) {
        m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
        // removeTab takes the page out of the tabs without deleting its widget, which stays with
        // the sheet.
        const int index = TabWidget()->indexOf(page->Handle());
        if (index >= 0)
            TabWidget()->removeTab(index);
    }
    TWinControl::RemoveChild(control);
}

TTabSheet* TPageControl::ActivePage() const
{
    const int index = TabWidget()->currentIndex();
    for (TTabSheet* page : m_pages) {
        if (TabWidget()->indexOf(page->Handle()) == index)
            return page;
    }
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page)
        TabWidget()->setCurrentWidget(page->Handle());
}

void TPageControl::SetFocus()
{
    TabWidget()->setFocus(Qt::OtherFocusReason);
}

bool TPageControl::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    if (name == u"ActivePage") {
        // The name alone is kept, as the sheet may come later in the layout; Loaded looks it up.
        m_activePageName = reader.String(name, value);
        return true;
    }
    return TWinControl::ReadProperty(name, value, reader);
}

void TPageControl::Loaded()
{
    TWinControl::Loaded();
    TabWidget()->setFont(m_font.ToQFont());
    if (!m_activePageName.isEmpty()) {
        // The name must belong to a tab sheet in this very page control; an unknown name, or a
        // sheet of another page control, throws.
        auto* page = dynamic_cast<TTabSheet*>(Owner() ? Owner()->FindComponent(m_activePageName) : nullptr);
        if (!page || page->PageControl() != this)
            throw EReadError(QStringLiteral("Invalid property value for ActivePage"));
        SetActivePage(page);
    }
}

// ---------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    SetHandle(new ControlWidget(this, nullptr));
}

TPageControl* TTabSheet::PageControl() const
{
    return dynamic_cast<TPageControl*>(Parent());
}

void TTabSheet::SetParent(TWinControl* parent)
{
    // Checked before anything changes, so a refused parent leaves the sheet where it was. Null is
    // allowed and takes the sheet out.
    if (parent && !dynamic_cast<TPageControl*>(parent))
        throw EReadError(QStringLiteral("A tab sheet's parent must be a page control"));
    TWinControl::SetParent(parent);
}

void TTabSheet::SetBounds(int left, int top, int width, int height)
{
    // Passes over TWinControl's version, which would move the widget: the tab widget lays out its
    // pages itself.
    TControl::SetBounds(left, top, width, height);
}

void TTabSheet::SetCaption(const QString& caption)
{
    m_caption = caption;
    // A sheet not yet in a page control just stores the caption, and InsertChild hands it to the
    // new tab.
    if (TPageControl* control = PageControl()) {
        const int index = control->TabWidget()->indexOf(Handle());
        if (index >= 0)
            control->TabWidget()->setTabText(index, caption);
    }
}

bool TTabSheet::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    if (name == u"Caption") {
        SetCaption(reader.String(name, value));
        return true;
    }
    return TWinControl::ReadProperty(name, value, reader);
}

QColor TTabSheet::ClientBackground() const
{
    // The page body: the themed pane when visual styles are in effect, else the button face.
    return VisualStylesInEffect() ? Handle()->palette().color(QPalette::Window) : ColorToQColor(clBtnFace);
}

// ---------------------------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    SetHandle(new FormWidget(this));
    m_font = TFont{};
    m_parentFont = false;
    m_parentColor = false;
}

// Runs before the base destructor, which deletes the window. Counting from the end, the loop
// relies on a deleted component leaving its owner's list.
TForm::~TForm()
{
    // Components go before the window: the media player closes its device here.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    if (Handle())
        Handle()->hide();
}

void TForm::SetCaption(const QString& caption)
{
    m_caption = caption;
    Handle()->setWindowTitle(caption);
}

void TForm::RegisterMethod(const QString& name, TNotifyEvent method)
{
    m_methods[name] = std::move(method);
}

TNotifyEvent TForm::FindMethod(const QString& name) const
{
    // An unregistered name gives an empty event, which must be tested before it is called.
    const auto it = m_methods.find(name);
    return it == m_methods.end() ? TNotifyEvent() : it->second;
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::ReadLayout(const QString& resourceName)
{
    const TResourceStream stream(HInstance(), resourceName, QStringLiteral("RCDATA"));
    // fromRawData does not copy, so the stream must outlive the reading.
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(stream.Bytes().data()),
                                                    qsizetype(stream.Size()));
    LayoutReader(*this).Read(json);
}

bool TForm::ReadProperty(const QString& name, const QJsonValue& value, LayoutReader& reader)
{
    // The form takes Left and Top before the base class sees them: they become the window's
    // position and do not touch the control's bounds.
    if (name == u"Caption")
        SetCaption(reader.String(name, value));
    else if (name == u"Left")
        m_designLeft = reader.Int(name, value);
    else if (name == u"Top")
        m_designTop = reader.Int(name, value);
    else if (name == u"ClientWidth")
        m_clientWidth = reader.Int(name, value);
    else if (name == u"ClientHeight")
        m_clientHeight = reader.Int(name, value);
    else if (name == u"PixelsPerInch")
        m_pixelsPerInch = reader.Int(name, value);
    else if (name == u"TextHeight")
        m_textHeight = reader.Int(name, value);
    else if (name == u"OnCreate")
        OnCreate = reader.Method(name, value);
    else if (name == u"BorderStyle") {
        const QString style = reader.String(name, value);
        if (style == u"bsToolWindow")
            m_borderStyle = TBorderStyle::bsToolWindow;
        else if (style == u"bsSizeable")
            m_borderStyle = TBorderStyle::bsSizeable;
        else
            reader.InvalidValue(name);
    } else if (name == u"Position") {
        // Only the designed position is supported: the window opens where the layout says.
        if (reader.String(name, value) != u"poDesigned")
            reader.InvalidValue(name);
    } else if (name == u"OldCreateOrder") {
        // OnCreate runs once, after the whole layout is read.
        if (reader.Bool(name, value))
            reader.InvalidValue(name);
    } else
        return TWinControl::ReadProperty(name, value, reader);
    return true;
}

void TForm::ScaleForResolution()
{
    const int ppi = ScreenPixelsPerInch();
    if (ppi == m_pixelsPerInch)
        return;
    // The font follows the resolution, and the sizes follow the height of text actually measured
    // in it. Designed at 96 with a text height of 13, shown at 120 where the text measures 16, a
    // font height of -11 becomes -14 and a client width of 400 becomes 492.
    m_font.Height = MulDiv(m_font.Height, ppi, m_pixelsPerInch);
    const int textHeight = QFontMetrics(m_font.ToQFont()).height();
    const int m = textHeight;
    const int d = m_textHeight;
    m_clientWidth = MulDiv(m_clientWidth, m, d);
    m_clientHeight = MulDiv(m_clientHeight, m, d);
    // Goes over the components the form owns, not its direct children, so controls it owns inside
    // tab sheets are scaled as well.
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i)))
            control->ChangeScale(m, d);
    }
    m_pixelsPerInch = ppi;
    m_textHeight = textHeight;
}

void TForm::Loaded()
{
    // Scaling comes first, as the window settings use the scaled font and client size.
    ScaleForResolution();
    ApplyWindowSettings();
}

void TForm::ApplyWindowSettings()
{
    QWidget* window = Handle();
    window->setFont(m_font.ToQFont());
    Qt::WindowFlags flags = Qt::Window;
    if (m_borderStyle == TBorderStyle::bsToolWindow) {
        // Close box only: no minimise or maximise, a small caption bar.
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowCloseButtonHint;
    }
    // setParent hides a window that was showing, so Show must follow a later change of owner.
    // Flags and parent go in together; the size and position are set on the resulting window.
    window->setParent(m_ownerWindow, flags);
    window->setFixedSize(m_clientWidth, m_clientHeight);
    // The outer top-left corner, as stored: not centred, not moved back onto the screen.
    window->move(m_designLeft, m_designTop);
}

void TForm::SetOwnerWindow(QWidget* owner)
{
    m_ownerWindow = owner;
    ApplyWindowSettings();
}

void TForm::Show()
{
    Handle()->show();
    Handle()->raise();
    Handle()->activateWindow();
}

void TForm::Close()
{
    Handle()->close();
}

void TForm::FocusFirstControl()
{
    // Gathers visible children that can take the focus and have a tab order of zero or more. The
    // stable sort keeps equal tab orders in child order. The first page control among them gets
    // the focus; other kinds are passed over, and without one the focus stays as it was.
    std::vector<TWinControl*> candidates;
    for (TControl* control : Controls()) {
        auto* windowed = dynamic_cast<TWinControl*>(control);
        if (windowed && windowed->TabOrder() >= 0 && windowed->Visible() && windowed->CanFocus())
            candidates.push_back(windowed);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (TWinControl* control : candidates) {
        if (auto* pages = dynamic_cast<TPageControl*>(control)) {
            pages->SetFocus();
            return;
        }
    }
}

} // namespace platform
