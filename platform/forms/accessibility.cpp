#include "platform/forms/accessibility.h"

#include "platform/core/dispatch.h"
#include "platform/forms/control_widget.h"
#include "platform/forms/page_control.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <map>

namespace platform {
namespace {

// A windowless control as a screen reader sees it: a button (with a press action) when it
// answers clicks, else static text.
class GraphicControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    GraphicControlAccessible(ControlWidget* host, TControl* control) : m_host(host), m_control(control) { }

    bool isValid() const override
    {
        if (!m_host)
            return false;
        const auto& controls = m_host->Control()->Controls();
        return std::find(controls.begin(), controls.end(), m_control) != controls.end();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? m_control->AccessibleName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect bounds = m_control->BoundsRect();
        return QRect(m_host->mapToGlobal(bounds.topLeft()), bounds.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() && m_control->OnClick ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !isValid() || !m_control->Visible() || !m_host->isVisible();
        if (isValid() && m_control->OnClick) {
            state.focusable = true;
            state.focused = m_host->hasFocus() && m_host->Control()->FocusedControl() == m_control;
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && isValid() && m_control->OnClick)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid())
            return;
        TControl* control = m_control;
        Dispatch([control] { control->Click(); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ControlWidget> m_host;
    TControl* m_control; // compared against the host's children before every use
};

QAccessible::Role RoleOf(ControlWidget* widget)
{
    if (widget->isWindow())
        return QAccessible::Window;
    if (dynamic_cast<TTabSheet*>(widget->Control()))
        return QAccessible::PageTab;
    return QAccessible::Pane;
}

// Rows from top to bottom, each from left to right: the order in which Tab walks the buttons, with
// each title before the buttons of its row. Controls whose extents overlap vertically share a row.
std::vector<TControl*> InReadingOrder(std::vector<TControl*> controls)
{
    std::stable_sort(controls.begin(), controls.end(),
                     [](const TControl* a, const TControl* b) { return a->Top() < b->Top(); });
    std::vector<TControl*> ordered;
    ordered.reserve(controls.size());
    for (auto row = controls.begin(); row != controls.end();) {
        int bottom = (*row)->Top() + (*row)->Height();
        auto end = row + 1;
        for (; end != controls.end() && (*end)->Top() < bottom; ++end)
            bottom = std::max(bottom, (*end)->Top() + (*end)->Height());
        std::stable_sort(row, end, [](const TControl* a, const TControl* b) { return a->Left() < b->Left(); });
        ordered.insert(ordered.end(), row, end);
        row = end;
    }
    return ordered;
}

// A windowed control's widget with its named windowless controls as extra children, after its
// child widgets, in reading order. The form is the window, named by its caption; a page is a page
// tab named after its tab, so that a screen reader names the page that the focus has moved into.
class ControlWidgetAccessible : public QAccessibleWidget {
public:
    explicit ControlWidgetAccessible(ControlWidget* widget) : QAccessibleWidget(widget, RoleOf(widget)) { }

    ~ControlWidgetAccessible() override
    {
        for (const auto& [control, id] : m_ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + int(Items().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const std::vector<TControl*> items = Items();
        const auto item = std::size_t(index - widgets);
        return item < items.size() ? Interface(items[item]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<TControl*> items = Items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (Interface(items[i]) == child)
                return QAccessibleWidget::childCount() + int(i);
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (auto* page = dynamic_cast<TTabSheet*>(Host()->Control()))
                return page->Caption();
        }
        return QAccessibleWidget::text(kind);
    }

    // A widget whose keyboard focus rests on one of its windowless buttons is not itself the
    // focused object; the button is.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (state.focused && FocusedItem())
            state.focused = false;
        return state;
    }

    // The windowless button that has the keyboard, when this widget has the focus.
    QAccessibleInterface* FocusedItem() const
    {
        if (!Host()->hasFocus())
            return nullptr;
        TControl* focused = Host()->Control()->FocusedControl();
        if (!focused || focused->AccessibleName().isEmpty())
            return nullptr;
        return Interface(focused);
    }

    QAccessibleInterface* focusChild() const override
    {
        if (QAccessibleInterface* item = FocusedItem())
            return item;
        return QAccessibleWidget::focusChild();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* host = static_cast<ControlWidget*>(widget());
        TControl* control = host->Control()->ControlAtPos(host->mapFromGlobal(QPoint(x, y)));
        if (control && !control->AccessibleName().isEmpty())
            return Interface(control);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    ControlWidget* Host() const { return static_cast<ControlWidget*>(widget()); }

    std::vector<TControl*> Items() const
    {
        std::vector<TControl*> items;
        for (TControl* control : Host()->Control()->Controls()) {
            if (dynamic_cast<TGraphicControl*>(control) && !control->AccessibleName().isEmpty())
                items.push_back(control);
        }
        return InReadingOrder(std::move(items));
    }

    QAccessibleInterface* Interface(TControl* control) const
    {
        const auto found = m_ids.find(control);
        if (found != m_ids.end())
            return QAccessible::accessibleInterface(found->second);
        auto* item = new GraphicControlAccessible(static_cast<ControlWidget*>(widget()), control);
        m_ids[control] = QAccessible::registerAccessibleInterface(item);
        return item;
    }

    mutable std::map<TControl*, QAccessible::Id> m_ids;
};

QAccessibleInterface* ControlWidgetFactory(const QString&, QObject* object)
{
    if (auto* widget = dynamic_cast<ControlWidget*>(object))
        return new ControlWidgetAccessible(widget);
    return nullptr;
}

QAccessible::UpdateHandler g_nextUpdateHandler = nullptr;

void FilterUpdate(QAccessibleEvent* event);

void PassOn(QAccessibleEvent* event)
{
    if (g_nextUpdateHandler) {
        g_nextUpdateHandler(event);
        return;
    }
    // While a handler is installed Qt gives events to it instead of to the platform's bridge; with
    // the handler out of the way for this one event, Qt hands it on to the bridge.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(FilterUpdate);
}

// Qt announces the focus of every widget that takes it. A control widget that takes the focus
// has already moved its keyboard to one of its windowless buttons, so the one announcement of the
// move names that button instead of the widget around it. Qt also sends a focus event for a
// widget whose focus is cleared (a page put away by Ctrl+Tab), which would tell the screen reader
// that the page lost by it has the focus; that one is dropped, and the move that follows is told.
void FilterUpdate(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus && event->child() < 0) {
        if (auto* host = dynamic_cast<ControlWidget*>(event->object())) {
            if (!host->hasFocus())
                return;
            auto* hostInterface = dynamic_cast<ControlWidgetAccessible*>(QAccessible::queryAccessibleInterface(host));
            if (QAccessibleInterface* item = hostInterface ? hostInterface->FocusedItem() : nullptr) {
                QAccessibleEvent focus(item, QAccessible::Focus);
                PassOn(&focus);
                return;
            }
        }
    }
    PassOn(event);
}

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(ControlWidgetFactory);
        installed = true;
    }
    // A handler installed before this one (a test's recorder) receives what this one passes on.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(FilterUpdate);
    if (previous != FilterUpdate)
        g_nextUpdateHandler = previous;
}

} // namespace platform
