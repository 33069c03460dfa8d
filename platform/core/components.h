#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class TComponent;
using TObject = TComponent;

// An event handler bound by the layout: takes the sender, returns nothing, may throw.
using TNotifyEvent = std::function<void(TObject* sender)>;

// A named component with an owner. The owner keeps its components in creation order, looks
// them up by name, and destroys them, last created first.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    virtual const char* ClassName() const { return "TComponent"; }

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TComponent* Owner() const { return m_owner; }

    int ComponentCount() const { return int(m_components.size()); }
    TComponent* Components(int index) const { return m_components[std::size_t(index)]; }
    // The first owned component, in creation order, whose name equals `name` ignoring case.
    TComponent* FindComponent(QStringView name) const;

private:
    QString m_name;
    TComponent* m_owner;
    std::vector<TComponent*> m_components;
    bool m_destroying = false;
};

} // namespace platform
