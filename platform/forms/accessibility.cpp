#include "platform/forms/accessibility.h"

#include "platform/core/dispatch.h"
#include "platform/forms/control_widget.h"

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

// A windowed control's widget with its named windowless controls as extra children, after its
// child widgets.
class ControlWidgetAccessible : public QAccessibleWidget {
public:
    explicit ControlWidgetAccessible(ControlWidget* widget) : QAccessibleWidget(widget, QAccessible::Pane) { }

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

    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* host = static_cast<ControlWidget*>(widget());
        TControl* control = host->Control()->ControlAtPos(host->mapFromGlobal(QPoint(x, y)));
        if (control && !control->AccessibleName().isEmpty())
            return Interface(control);
        return QAccessibleWidget::childAt(x, y);
    }

private:
    std::vector<TControl*> Items() const
    {
        std::vector<TControl*> items;
        for (TControl* control : static_cast<ControlWidget*>(widget())->Control()->Controls()) {
            if (dynamic_cast<TGraphicControl*>(control) && !control->AccessibleName().isEmpty())
                items.push_back(control);
        }
        return items;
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

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(ControlWidgetFactory);
        installed = true;
    }
}

} // namespace platform
