#include "platform/forms/form.h"

#include "platform/core/dispatch.h"
#include "platform/desktop/window_hints.h"
#include "platform/forms/accessibility.h"
#include "platform/forms/class_registry.h"
#include "platform/forms/control_widget.h"
#include "platform/forms/layout_document.h"
#include "platform/forms/page_control.h"
#include "platform/forms/property_reader.h"
#include "platform/forms/screen.h"
#include "platform/system/resource_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace platform {
namespace {
const ComponentClass<TXPManifest> kManifestClass("TXPManifest");
} // namespace

// The form's window. Closing it hides it and tells the form's close handler.
class FormWidget : public ControlWidget {
public:
    explicit FormWidget(TForm* form) : ControlWidget(form, nullptr, Qt::Window), m_form(form) { }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (m_form->m_closeHandler)
            Dispatch(m_form->m_closeHandler);
    }

    // An owned window (the main form, owned by the application window) has no taskbar entry of
    // its own; the window manager is asked again at every show, since it forgets on a hide: once
    // before the window is mapped, and once more after, for a manager that drops the states of
    // the last hide only after they were set for this show.
    void showEvent(QShowEvent* event) override
    {
        if (parentWidget()) {
            AskToSkipTaskbarAndPager(this);
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    AskMappedWindowToSkipTaskbarAndPager(this);
            });
        }
        ControlWidget::showEvent(event);
    }

    // A window manager's frame grows the window after it is first shown; it is fitted again.
    void moveEvent(QMoveEvent* event) override
    {
        ControlWidget::moveEvent(event);
        if (isVisible())
            Dispatch([this] { m_form->FitOnScreen(); });
    }

    bool event(QEvent* event) override
    {
        // A window that had the keyboard in one of its controls gets it back there from Qt when
        // it is active again (after a message box, say); only a window that never had it starts
        // at its first control.
        if (event->type() == QEvent::WindowActivate) {
            QWidget* focus = focusWidget();
            if (!focus || !isAncestorOf(focus))
                Dispatch([this] { m_form->FocusFirstControl(); });
        }
        return ControlWidget::event(event);
    }

private:
    TForm* m_form;
};

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    InstallAccessibility();
    SetHandle(std::make_unique<FormWidget>(this));
    m_font = TFont{};
    m_parentFont = false;
    m_parentColor = false;
}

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
    const TResourceStream stream(*ProgramResources(), resourceName, QStringLiteral("LAYOUT"));
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(stream.Bytes().data()),
                                                    qsizetype(stream.Size()));
    LayoutDocument(*this, [this](const QString& name) { return FindMethod(name); }).Read(json);
}

bool TForm::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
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
    m_font.Height = ScaleRounded(m_font.Height, ppi, m_pixelsPerInch);
    const int textHeight = QFontMetrics(m_font.ToQFont()).height();
    const int m = textHeight;
    const int d = m_textHeight;
    m_clientWidth = ScaleRounded(m_clientWidth, m, d);
    m_clientHeight = ScaleRounded(m_clientHeight, m, d);
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i)))
            control->ChangeScale(m, d);
    }
    m_pixelsPerInch = ppi;
    m_textHeight = textHeight;
}

void TForm::Loaded()
{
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
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
    }
    window->setParent(m_ownerWindow, flags);
    window->setFixedSize(m_clientWidth, m_clientHeight);
    // The outer top-left corner, as stored, where the window fits the screen (FitOnScreen).
    window->move(m_designLeft, m_designTop);
    m_fittedOuterSize = QSize();
}

// A window partly off the screen, or under a panel, leaves jokes that nobody can reach: where the
// stored position does not fit the screen's available area, the window moves up and left just
// enough. A window that the user moves keeps its place; only a new outer size fits it again.
void TForm::FitOnScreen()
{
    QWidget* window = Handle();
    const QPoint designed(m_designLeft, m_designTop);
    QScreen* screen = QGuiApplication::screenAt(designed);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize outer = window->frameGeometry().size();
    if (!screen || outer == m_fittedOuterSize)
        return;
    m_fittedOuterSize = outer;
    const QPoint fitted = FittedWindowPosition(designed, outer, screen->availableGeometry());
    if (fitted != window->pos())
        window->move(fitted);
}

void TForm::SetOwnerWindow(QWidget* owner)
{
    if (m_ownerWindow)
        QObject::disconnect(m_ownerWindow, &QObject::destroyed, Handle(), nullptr);
    m_ownerWindow = owner;
    ApplyWindowSettings();
    // The owner window is only the window's Qt parent. Should it go first, it lets go of the
    // window (its destroyed() comes before it deletes its children), which stays the form's.
    if (owner) {
        QWidget* window = Handle();
        QObject::connect(owner, &QObject::destroyed, window, [window] { window->setParent(nullptr); });
    }
}

void TForm::Show()
{
    FitOnScreen();
    Handle()->show();
    Handle()->raise();
    Handle()->activateWindow();
}

void TForm::BringToFront()
{
    // A minimised program is restored through the window that owns this one, which shows it.
    if (m_ownerWindow && (m_ownerWindow->windowState() & Qt::WindowMinimized))
        m_ownerWindow->setWindowState(m_ownerWindow->windowState() & ~Qt::WindowMinimized);
    Show();
}

void TForm::Close()
{
    Handle()->close();
}

void TForm::AddShortcut(const QKeySequence& keys, TNotifyEvent handler)
{
    auto* shortcut = new QShortcut(keys, Handle());
    QObject::connect(shortcut, &QShortcut::activated, Handle(),
                     [this, handler = std::move(handler)] { Dispatch([this, &handler] { handler(this); }); });
}

void TForm::FocusFirstControl()
{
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
