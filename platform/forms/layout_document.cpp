/*
 * Builds a form's components from a JSON layout. Read checks that the document fits the form,
 * reads the form's own properties, then creates the component tree depth first through
 * ReadComponent, passing one PropertyReader along. Loaded runs only once the whole tree exists. A
 * fault throws at once and undoes nothing, so components created before it stay with the form.
 */
#include "platform/forms/layout_document.h"

#include "platform/core/exceptions.h"
#include "platform/forms/class_registry.h"
#include "platform/forms/control.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace platform {
namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw EReadError(message);
}

} // namespace

LayoutDocument::LayoutDocument(TWinControl& form, PropertyReader::MethodLookup methods)
    : m_form(form), m_methods(std::move(methods))
{
}

void LayoutDocument::Read(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("Error reading form: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        Fail(QStringLiteral("Error reading form: not an object"));
    const QJsonObject root = document.object();
    const QString className = root.value(u"class").toString();
    if (className.compare(QLatin1StringView(m_form.ClassName()), Qt::CaseInsensitive) != 0)
        Fail(QStringLiteral("Error reading form: layout of %1 given to %2")
                 .arg(className, QLatin1StringView(m_form.ClassName())));
    m_form.SetName(root.value(u"name").toString());
    PropertyReader reader(m_methods);
    ReadProperties(m_form, root.value(u"properties").toObject(), reader);
    for (const QJsonValue child : root.value(u"components").toArray())
        ReadComponent(child.toObject(), &m_form, reader);

    // All properties must be in place by now: a TLabel, for one, measures its caption with its
    // font here. The flat loop reaches nested controls too, since each component was created with
    // the form as its owner.
    m_form.Loaded();
    for (int i = 0; i < m_form.ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(m_form.Components(i)))
            control->Loaded();
    }
}

void LayoutDocument::ReadComponent(const QJsonObject& object, TWinControl* parent, PropertyReader& reader)
{
    const QString className = object.value(u"class").toString();
    const ComponentFactory factory = FindComponentClass(className);
    if (!factory)
        Fail(QStringLiteral("Class %1 not found").arg(className));
    const QString name = object.value(u"name").toString();
    // Names must be unique across the whole form, not just under one parent; a missing name is
    // refused with the same message.
    if (name.isEmpty() || m_form.FindComponent(name))
        Fail(QStringLiteral("A component named %1 already exists").arg(name));

    TComponent* component = factory(&m_form);
    component->SetName(name);
    auto* control = dynamic_cast<TControl*>(component);
    if (control && parent)
        control->SetParent(parent);
    ReadProperties(*component, object.value(u"properties").toObject(), reader);

    const QJsonArray children = object.value(u"children").toArray();
    if (!children.isEmpty()) {
        auto* container = dynamic_cast<TWinControl*>(component);
        if (!container)
            Fail(QStringLiteral("Control %1 has no parent window").arg(name));
        for (const QJsonValue child : children)
            ReadComponent(child.toObject(), container, reader);
    }
}

void LayoutDocument::ReadProperties(TComponent& component, const QJsonObject& object, PropertyReader& reader)
{
    auto* control = dynamic_cast<TControl*>(&component);
    // QJsonObject iterates in key order, not in the order of the text, so reading one property
    // must not rely on another written above it.
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A component that is not a control, such as TXPManifest, passes only if it lists no
        // properties.
        if (!control || !control->ReadProperty(it.key(), it.value(), reader))
            Fail(QStringLiteral("Error reading %1.%2: Property %2 does not exist").arg(component.Name(), it.key()));
    }
}

} // namespace platform
