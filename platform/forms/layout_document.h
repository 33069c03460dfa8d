#pragma once

#include "platform/forms/property_reader.h"

#include <QByteArray>
#include <QJsonObject>

namespace platform {

class TComponent;
class TWinControl;

// Reads a form's layout: a JSON document that lists the form's properties and its components in
// creation order, each with its class (looked up in the class registry), name, properties,
// event bindings (handlers found through `methods`) and children. The form owns every component
// and is the parent of the top-level ones. Any fault (bad JSON, unknown class or property, a
// value of the wrong kind, an unknown handler) throws EReadError.
class LayoutDocument {
public:
    LayoutDocument(TWinControl& form, PropertyReader::MethodLookup methods);

    void Read(const QByteArray& json);

private:
    void ReadProperties(TComponent& component, const QJsonObject& object, PropertyReader& reader);
    void ReadComponent(const QJsonObject& object, TWinControl* parent, PropertyReader& reader);

    TWinControl& m_form;
    PropertyReader::MethodLookup m_methods;
};

} // namespace platform
