#include "platform/font_color.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>

#include <cstring>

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

namespace {

// Makes the replacement face measure lines as the original does (ascent and descent from the
// horizontal header: 13 pixels at 11 pixels per em). The replacement face also carries embedded
// bitmap strikes with other line metrics (11 pixels), which FreeType would take at matching
// sizes, and asks for its typographic metrics (10 pixels) to be used. So the strikes are dropped
// from its table directory and the typographic-metrics flag is cleared.
QByteArray WithOriginalLineMetrics(QByteArray font)
{
    if (font.size() < 12)
        return font;
    auto* data = reinterpret_cast<unsigned char*>(font.data());
    const int tables = (data[4] << 8) | data[5];
    if (font.size() < 12 + 16 * tables)
        return font;
    int kept = 0;
    for (int i = 0; i < tables; ++i) {
        const unsigned char* entry = data + 12 + 16 * i;
        const QByteArray tag(reinterpret_cast<const char*>(entry), 4);
        if (tag == "EBLC" || tag == "EBDT" || tag == "EBSC")
            continue;
        if (tag == "OS/2") {
            const qsizetype offset = (qsizetype(entry[8]) << 24) | (entry[9] << 16) | (entry[10] << 8) | entry[11];
            const qsizetype fsSelection = offset + 62;
            if (fsSelection + 2 <= font.size())
                data[fsSelection + 1] &= static_cast<unsigned char>(~0x80u); // USE_TYPO_METRICS
        }
        std::memmove(data + 12 + 16 * kept, entry, 16);
        ++kept;
    }
    data[4] = static_cast<unsigned char>(kept >> 8);
    data[5] = static_cast<unsigned char>(kept & 0xFF);
    return font;
}

} // namespace

void EnsureWindowFont()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char* path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            QFontDatabase::addApplicationFontFromData(WithOriginalLineMetrics(file.readAll()));
    }
}

} // namespace platform
