#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace platform {

class TComponent;
class TForm;
class TWinControl;
class PropertyReader;

// Reads a form's layout: a JSON document that lists the form's properties and its components in
// creation order, each with its class (looked up in the class registry), name, properties,
// event bindings and children. Any fault (bad JSON, unknown class or property, a value of the
// wrong kind, an unknown handler) throws EReadError.
class LayoutDocument {
public:
    explicit LayoutDocument(TForm& form);

    void Read(const QByteArray& json);

private:
    void ReadProperties(TComponent& component, const QJsonObject& object, PropertyReader& reader);
    void ReadComponent(const QJsonObject& object, TWinControl* parent, PropertyReader& reader);

    TForm& m_form;
};

} // namespace platform
