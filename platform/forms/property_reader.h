#pragma once

#include "platform/core/components.h"
#include "platform/forms/font_color.h"

#include <QJsonValue>
#include <QString>

#include <functional>

namespace platform {

// Typed readers for the property values of a layout, handed to each control's ReadProperty.
// Each throws EReadError on a value of the wrong kind.
class PropertyReader {
public:
    // Finds a handler of the form by name; an empty result means there is none.
    using MethodLookup = std::function<TNotifyEvent(const QString& name)>;
    explicit PropertyReader(MethodLookup methods);

    int Int(const QString& property, const QJsonValue& value) const;
    bool Bool(const QString& property, const QJsonValue& value) const;
    QString String(const QString& property, const QJsonValue& value) const;
    TColor Color(const QString& property, const QJsonValue& value) const;
    TFont Font(const QString& property, const QJsonValue& value) const;
    TNotifyEvent Method(const QString& property, const QJsonValue& value) const;
    [[noreturn]] void InvalidValue(const QString& property) const;

private:
    MethodLookup m_methods;
};

} // namespace platform
