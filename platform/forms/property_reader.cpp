/*
 * Turns the JSON values of a layout into the types that controls store. Each reader checks the
 * kind of its value first and leaves by an EReadError when it does not fit, so a caller gets a
 * usable result or none. Font builds on the simpler readers for its parts, and Method resolves a
 * name through the lookup given at construction.
 */
#include "platform/forms/property_reader.h"

#include "platform/core/exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

namespace platform {

PropertyReader::PropertyReader(MethodLookup methods) : m_methods(std::move(methods)) { }

void PropertyReader::InvalidValue(const QString& property) const
{
    throw EReadError(QStringLiteral("Invalid property value for %1").arg(property));
}

int PropertyReader::Int(const QString& property, const QJsonValue& value) const
{
    // toInt() yields 0 for a number that is fractional or too large for an int, so comparing it
    // with the double catches both: 2.5 gives 0 and is refused, 3.0 gives 3 and passes.
    if (!value.isDouble() || value.toDouble() != double(value.toInt()))
        InvalidValue(property);
    return value.toInt();
}

bool PropertyReader::Bool(const QString& property, const QJsonValue& value) const
{
    if (!value.isBool())
        InvalidValue(property);
    return value.toBool();
}

QString PropertyReader::String(const QString& property, const QJsonValue& value) const
{
    if (!value.isString())
        InvalidValue(property);
    return value.toString();
}

TColor PropertyReader::Color(const QString& property, const QJsonValue& value) const
{
    TColor color = 0;
    // A number takes the same path as any integer, so one beyond the range of int is refused
    // rather than wrapped.
    if (value.isDouble())
        return TColor(Int(property, value));
    if (!value.isString() || !IdentToColor(value.toString(), color))
        InvalidValue(property);
    return color;
}

TFont PropertyReader::Font(const QString& property, const QJsonValue& value) const
{
    if (!value.isObject())
        InvalidValue(property);
    // Keys missing from the object leave the defaults of TFont in place.
    TFont font;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == u"Name") {
            font.Name = String(key, *it);
        } else if (key == u"Height") {
            font.Height = Int(key, *it);
        } else if (key == u"Color") {
            font.Color = Color(key, *it);
        } else if (key == u"Charset") {
            // Text is Unicode throughout; the layout may still name a character set, but only
            // those that its faces cover.
            const QString charset = String(key, *it);
            // The name is checked and then dropped; nothing of it is stored in the font.
            if (charset != u"DEFAULT_CHARSET" && charset != u"ANSI_CHARSET")
                InvalidValue(key);
        } else if (key == u"Style") {
            if (!it->isArray())
                InvalidValue(key);
            // Cleared first, so the list replaces the default style instead of adding to it; an
            // empty list means a plain font.
            font.Style = 0;
            for (const QJsonValue style : it->toArray()) {
                const QString s = String(key, style);
                if (s == u"fsBold")
                    font.Style |= unsigned(TFontStyle::fsBold);
                else if (s == u"fsItalic")
                    font.Style |= unsigned(TFontStyle::fsItalic);
                else if (s == u"fsUnderline")
                    font.Style |= unsigned(TFontStyle::fsUnderline);
                else if (s == u"fsStrikeOut")
                    font.Style |= unsigned(TFontStyle::fsStrikeOut);
                else
                    InvalidValue(key);
            }
        } else {
            // An unknown key is an error, reported with its path: "Size" inside "Font" reads as
            // "Font.Size".
            InvalidValue(property + u'.' + key);
        }
    }
    return font;
}

TNotifyEvent PropertyReader::Method(const QString& property, const QJsonValue& value) const
{
    const QString name = String(property, value);
    // A reader built without a lookup finds no method, so any name given to it ends in the error
    // below.
    TNotifyEvent method = m_methods ? m_methods(name) : TNotifyEvent();
    if (!method)
        throw EReadError(QStringLiteral("Invalid property value: method %1 not found").arg(name));
    return method;
}

} // namespace platform
