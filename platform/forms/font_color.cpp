#include "platform/forms/font_color.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace platform {
namespace {
constexpr QStringView kLayoutFace = u"Tahoma";
QString g_windowFamily;
bool g_windowFamilyChosen = false;
} // namespace

QColor ColorToQColor(TColor color)
{
    if ((std::uint32_t(color) & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (std::uint32_t(color) & 0xFFu) {
        case 0x05: return palette.color(QPalette::Base);
        case 0x08: return palette.color(QPalette::WindowText);
        case 0x0F: return palette.color(QPalette::Button);
        default: return palette.color(QPalette::Window);
        }
    }
    const auto rgb = std::uint32_t(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

bool IdentToColor(const QString& text, TColor& color)
{
    static const struct {
        const char* name;
        TColor value;
    } kNames[] = {
        {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText}, {"clWindow", clWindow},
        {"clWhite", clWhite},     {"clBlack", clBlack},           {"clRed", clRed},
    };
    for (const auto& entry : kNames) {
        if (text.compare(QLatin1StringView(entry.name), Qt::CaseInsensitive) == 0) {
            color = entry.value;
            return true;
        }
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        color = value;
    return ok;
}

QFont TFont::ToQFont() const
{
    QFont font;
    QString family = Name;
    if (Name.compare(kLayoutFace, Qt::CaseInsensitive) == 0)
        family = WindowFontFamily();
    // A face that fontconfig does not know resolves to its preferred sans face, never to a
    // failure: the generic name when there is no family at all, the style hint otherwise.
    font.setFamily(family.isEmpty() ? QStringLiteral("sans-serif") : family);
    font.setStyleHint(QFont::SansSerif);
    // Negative heights are the em size in pixels; positive ones include the internal leading,
    // which for these faces is the same up to rounding.
    font.setPixelSize(Height < 0 ? -Height : Height);
    font.setWeight(Style & unsigned(TFontStyle::fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(Style & unsigned(TFontStyle::fsItalic));
    font.setUnderline(Style & unsigned(TFontStyle::fsUnderline));
    font.setStrikeOut(Style & unsigned(TFontStyle::fsStrikeOut));
    // Anti-aliased outlines, hinted vertically only: stems and the baseline stay
    // sharp while every glyph keeps its designed advance, so letters stand evenly and a space
    // stays a space. A full hint of the horizontal, which a desktop may ask for, rounds narrow
    // letters and spaces to whole pixels and at small sizes squeezes a space next to a wide
    // letter to almost nothing.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

void EnsureWindowFont()
{
    if (g_windowFamilyChosen)
        return;
    g_windowFamilyChosen = true;
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : {kLayoutFace.toString(), QString::fromUtf16(kReplacementFace)}) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            g_windowFamily = family;
            return;
        }
    }
}

QString WindowFontFamily()
{
    EnsureWindowFont();
    return g_windowFamily;
}

FontConfigurationPreload::FontConfigurationPreload()
{
    if (qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID") || qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        return;
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the first font lookup loads fontconfig, as without this object.
    }
}

FontConfigurationPreload::~FontConfigurationPreload()
{
    Wait();
}

void FontConfigurationPreload::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platform
