/*
 * Builds a form's component tree from JSON. Read checks the document and the form's class, applies
 * the form's own properties, then has ReadComponent create the components depth-first, a parent
 * before its children. ReadProperties hands each key to the control's ReadProperty together with
 * this reader, whose value readers turn JSON values into typed ones or throw. A fault met while
 * reading ends it at once: nothing already applied to the form is undone here, and no Loaded call
 * is made.
 */
#include "platform/layout_reader.h"

#include "platform/controls.h"
#include "platform/exceptions.h"
#include "platform/media_player.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <functional>

namespace platform {
namespace {

using Factory = std::function<TComponent*(TComponent* owner)>;

// Built on the first call and shared by all readers. Names are matched exactly, case included, and
// a class without an entry here cannot appear in a layout.
const std::map<QString, Factory>& ClassRegistry()
{
    static const std::map<QString, Factory> registry{
        {QStringLiteral("TLabel"), [](TComponent* owner) { return new TLabel(owner); }},
        {QStringLiteral("TImage"), [](TComponent* owner) { return new TImage(owner); }},
        {QStringLiteral("TPageControl"), [](TComponent* owner) { return new TPageControl(owner); }},
        {QStringLiteral("TTabSheet"), [](TComponent* owner) { return new TTabSheet(owner); }},
        {QStringLiteral("TMediaPlayer"), [](TComponent* owner) { return new TMediaPlayer(owner); }},
        {QStringLiteral("TXPManifest"), [](TComponent* owner) { return new TXPManifest(owner); }},
    };
    return registry;
}

// Being noreturn, it lets callers carry on after a failed check without a return of their own.
[[noreturn]] void Fail(const QString& message)
{
    throw EReadError(message);
}

} // namespace

// Keeps a reference only, so the form must outlive the reader.
LayoutReader::LayoutReader(TForm& form) : m_form(form) {}

void LayoutReader::Read(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("Error reading form: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        Fail(QStringLiteral("Error reading form: not an object"));
    const QJsonObject root = document.object();
    const QString className = root.value(u"class").toString();
    // A missing "class" reads as an empty string and so fails here too. Unlike component classes,
    // the form's class may differ in case.
    if (className.compare(QLatin1StringView(m_form.ClassName()), Qt::CaseInsensitive) != 0)
        Fail(QStringLiteral("Error reading form: layout of %1 given to %2").arg(className, QLatin1StringView(m_form.ClassName())));
    m_form.SetName(root.value(u"name").toString());
    ReadProperties(m_form, root.value(u"properties").toObject());
    for (const QJsonValue child : root.value(u"components").toArray())
        ReadComponent(child.toObject(), &m_form);

    // Loaded waits until the whole tree exists with its properties set, and the form gets it
    // before its controls. Components that are not controls are passed over.
    m_form.Loaded();
    for (int i = 0; i < m_form.ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(m_form.Components(i)))
            control->Loaded();
    }
}

void LayoutReader::ReadComponent(const QJsonObject& object, TWinControl* parent)
{
    const QString className = object.value(u"class").toString();
    const auto factory = ClassRegistry().find(className);
    if (factory == ClassRegistry().end())
        Fail(QStringLiteral("Class %1 not found").arg(className));
    // The lookup goes through the form, so a name must be unique in the whole layout, not just
    // among siblings.
    const QString name = object.value(u"name").toString();
    if (name.isEmpty() || m_form.FindComponent(name))
        Fail(QStringLiteral("A component named %1 already exists").arg(name));

    // The form owns components at every depth; only the parent follows the nesting. The name is
    // set first because ReadProperties puts it in its error messages.
    TComponent* component = factory->second(&m_form);
    component->SetName(name);
    auto* control = dynamic_cast<TControl*>(component);
    if (control && parent)
        control->SetParent(parent);
    ReadProperties(*component, object.value(u"properties").toObject());

    const QJsonArray children = object.value(u"children").toArray();
    // An absent or empty "children" is accepted for any class; only actual children require a
    // TWinControl.
    if (!children.isEmpty()) {
        auto* container = dynamic_cast<TWinControl*>(component);
        if (!container)
            Fail(QStringLiteral("Control %1 has no parent window").arg(name));
        for (const QJsonValue child : children)
            ReadComponent(child.toObject(), container);
    }
}

void LayoutReader::ReadProperties(TComponent& component, const QJsonObject& object)
{
    auto* control = dynamic_cast<TControl*>(&component);
    // QJsonObject iterates in sorted key order, not in the order written, so no property may count
    // on another having been applied first because the layout lists it first.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!control || !control->ReadProperty(it.key(), it.value(), *this))
            Fail(QStringLiteral("Error reading %1.%2: Property %2 does not exist").arg(component.Name(), it.key()));
    }
}

void LayoutReader::InvalidValue(const QString& property) const
{
    Fail(QStringLiteral("Invalid property value for %1").arg(property));
}

int LayoutReader::Int(const QString& property, const QJsonValue& value) const
{
    // toInt gives 0 for a number that is not whole or does not fit an int, so 2.5 and 3000000000
    // both differ from it and are refused, while a real 0 passes.
    if (!value.isDouble() || value.toDouble() != double(value.toInt()))
        InvalidValue(property);
    return value.toInt();
}

bool LayoutReader::Bool(const QString& property, const QJsonValue& value) const
{
    if (!value.isBool())
        InvalidValue(property);
    return value.toBool();
}

QString LayoutReader::String(const QString& property, const QJsonValue& value) const
{
    if (!value.isString())
        InvalidValue(property);
    return value.toString();
}

TColor LayoutReader::Color(const QString& property, const QJsonValue& value) const
{
    TColor color = 0;
    // A number goes through Int and must fit a signed int; a string must be a name that
    // IdentToColor knows.
    if (value.isDouble())
        return TColor(Int(property, value));
    if (!value.isString() || !IdentToColor(value.toString(), color))
        InvalidValue(property);
    return color;
}

TFont LayoutReader::Font(const QString& property, const QJsonValue& value) const
{
    if (!value.isObject())
        InvalidValue(property);
    // Keys left out keep TFont's defaults.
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
            const QString charset = String(key, *it);
            if (charset == u"DEFAULT_CHARSET")
                font.Charset = DEFAULT_CHARSET;
            else if (charset == u"ANSI_CHARSET")
                font.Charset = ANSI_CHARSET;
            else
                InvalidValue(key);
        } else if (key == u"Style") {
            if (!it->isArray())
                InvalidValue(key);
            // The list replaces the default style instead of adding to it, so an empty array means
            // no style at all.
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
            // Unknown keys are reported with their path, such as Font.Size for a key Size in a
            // property Font.
            InvalidValue(property + u'.' + key);
        }
    }
    return font;
}

TNotifyEvent LayoutReader::Method(const QString& property, const QJsonValue& value) const
{
    // Handlers are looked up on the form, even for nested components, and while reading, so the
    // form must know them before Read.
    const QString name = String(property, value);
    TNotifyEvent method = m_form.FindMethod(name);
    if (!method)
        Fail(QStringLiteral("Invalid property value: method %1 not found").arg(name));
    return method;
}

} // namespace platform
