#pragma once

#include "platform/components.h"
#include "platform/font_color.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace platform {

class TForm;

// Reads a form's layout: a JSON document that lists the form's properties and its components in
// creation order, each with its class, name, properties, event bindings and children. Any
// fault (bad JSON, unknown class or property, a value of the wrong kind, an unknown handler)
// throws EReadError.
class LayoutReader {
public:
    explicit LayoutReader(TForm& form);

    void Read(const QByteArray& json);

    TForm& Form() const { return m_form; }

    // Value readers for properties; each throws EReadError on a value of the wrong kind.
    int Int(const QString& property, const QJsonValue& value) const;
    bool Bool(const QString& property, const QJsonValue& value) const;
    QString String(const QString& property, const QJsonValue& value) const;
    TColor Color(const QString& property, const QJsonValue& value) const;
    TFont Font(const QString& property, const QJsonValue& value) const;
    TNotifyEvent Method(const QString& property, const QJsonValue& value) const;
    [[noreturn]] void InvalidValue(const QString& property) const;

private:
    void ReadProperties(TComponent& component, const QJsonObject& object);
    void ReadComponent(const QJsonObject& object, class TWinControl* parent);

    TForm& m_form;
};

} // namespace platform
