#include "platform/forms/page_control.h"

#include "platform/core/exceptions.h"
#include "platform/forms/class_registry.h"
#include "platform/forms/control_widget.h"
#include "platform/forms/property_reader.h"
#include "platform/forms/screen.h"

#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace platform {
namespace {
const ComponentClass<TPageControl> kPageControlClass("TPageControl");
const ComponentClass<TTabSheet> kTabSheetClass("TTabSheet");

// Tabs as wide as their caption plus a narrow margin, as the designed look has them: the desktop
// style's wider margin would push the last tab out of a window of the designed width.
class CompactTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return std::min(QProxyStyle::pixelMetric(metric, option, widget),
                            widget ? widget->fontMetrics().height() : 12);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};
} // namespace

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner)
{
    SetHandle(std::make_unique<QTabWidget>());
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
        // While the layout loads, the tabs wait for Loaded(): the tab bar measures every caption
        // as a tab comes, and its font is set only then, so it would measure them all twice.
        if (m_loaded)
            TabWidget()->addTab(page->Handle(), page->Caption());
    }
}

void TPageControl::RemoveChild(TControl* control)
{
    if (auto* page = dynamic_cast<TTabSheet*>(control)) {
        m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), page), m_pages.end());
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

bool TPageControl::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"ActivePage") {
        m_activePageName = reader.String(name, value);
        return true;
    }
    return TWinControl::ReadProperty(name, value, reader);
}

void TPageControl::Loaded()
{
    TWinControl::Loaded();
    TabWidget()->setFont(m_font.ToQFont());
    auto* style = new CompactTabStyle();
    style->setParent(TabWidget());
    TabWidget()->tabBar()->setStyle(style);
    for (TTabSheet* page : m_pages)
        TabWidget()->addTab(page->Handle(), page->Caption());
    m_loaded = true;
    if (!m_activePageName.isEmpty()) {
        auto* page = dynamic_cast<TTabSheet*>(Owner() ? Owner()->FindComponent(m_activePageName) : nullptr);
        if (!page || page->PageControl() != this)
            throw EReadError(QStringLiteral("Invalid property value for ActivePage"));
        SetActivePage(page);
    }
    // The page in front is the first to be painted; its pictures decode while the form is created.
    if (TTabSheet* page = ActivePage())
        page->PreparePaintCaches();
}

// ---------------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    SetHandle(std::make_unique<ControlWidget>(this, nullptr));
}

// A page leaves its page control while it is still a page: from the base classes' destructors the
// page control could no longer tell it from any other child, and would keep it among its pages.
TTabSheet::~TTabSheet()
{
    SetParent(nullptr);
}

TPageControl* TTabSheet::PageControl() const
{
    return dynamic_cast<TPageControl*>(Parent());
}

void TTabSheet::SetParent(TWinControl* parent)
{
    if (parent && !dynamic_cast<TPageControl*>(parent))
        throw EReadError(QStringLiteral("A tab sheet's parent must be a page control"));
    TWinControl::SetParent(parent);
}

void TTabSheet::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
}

void TTabSheet::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (TPageControl* control = PageControl()) {
        const int index = control->TabWidget()->indexOf(Handle());
        if (index >= 0)
            control->TabWidget()->setTabText(index, caption);
    }
}

bool TTabSheet::ReadProperty(const QString& name, const QJsonValue& value, PropertyReader& reader)
{
    if (name == u"Caption") {
        SetCaption(reader.String(name, value));
        return true;
    }
    return TWinControl::ReadProperty(name, value, reader);
}

void TTabSheet::Loaded()
{
    TWinControl::Loaded();
    static_cast<ControlWidget*>(Handle())->UpdateFocusPolicy();
}

QColor TTabSheet::ClientBackground() const
{
    // The page body: the themed pane when visual styles are in effect, else the button face.
    return VisualStylesInEffect() ? Handle()->palette().color(QPalette::Window) : ColorToQColor(clBtnFace);
}

} // namespace platform
