#include "platform/font_color.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace platform {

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
    QFont font(Name);
    // Negative heights are the em size in pixels; positive ones include the internal leading,
    // which for these faces is the same up to rounding.
    font.setPixelSize(Height < 0 ? -Height : Height);
    font.setBold(Style & unsigned(TFontStyle::fsBold));
    font.setItalic(Style & unsigned(TFontStyle::fsItalic));
    font.setUnderline(Style & unsigned(TFontStyle::fsUnderline));
    font.setStrikeOut(Style & unsigned(TFontStyle::fsStrikeOut));
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

void EnsureWindowFont()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

} // namespace platform
