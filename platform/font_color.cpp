#include "platform/font_color.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>

#include <cstring>

namespace platform {
namespace {
bool g_replacementFaceRegistered = false;
}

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
    // The replacement face's outlines render its bold face barely heavier than the regular one at
    // small sizes; its hand-tuned bitmap strikes, which FreeType uses for unsmoothed text, do not.
    if (g_replacementFaceRegistered && Name.compare(u"Tahoma", Qt::CaseInsensitive) == 0)
        font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

namespace {

std::uint32_t ReadU32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

int ReadU16(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

// Makes the replacement face measure lines as the original does: ascent and descent from its
// Windows metrics, 11 + 2 = 13 pixels at 11 pixels per em. The replacement face asks for its
// typographic metrics instead (10 pixels), which the flag cleared here turns off; and its embedded
// bitmap strikes, whose crisp glyphs are kept, state line metrics of their own (11 pixels), which
// are rewritten from the same Windows metrics.
QByteArray WithOriginalLineMetrics(QByteArray font)
{
    auto* data = reinterpret_cast<unsigned char*>(font.data());
    const qsizetype size = font.size();
    if (size < 12)
        return font;
    const int tables = ReadU16(data + 4);
    if (size < 12 + 16 * tables)
        return font;
    qsizetype os2 = -1, eblc = -1, head = -1;
    for (int i = 0; i < tables; ++i) {
        const unsigned char* entry = data + 12 + 16 * i;
        const QByteArray tag(reinterpret_cast<const char*>(entry), 4);
        const qsizetype offset = qsizetype(ReadU32(entry + 8));
        if (tag == "OS/2")
            os2 = offset;
        else if (tag == "EBLC")
            eblc = offset;
        else if (tag == "head")
            head = offset;
    }
    if (os2 < 0 || head < 0 || os2 + 78 > size || head + 20 > size)
        return font;
    data[os2 + 63] &= static_cast<unsigned char>(~0x80u); // fsSelection: USE_TYPO_METRICS
    const int unitsPerEm = ReadU16(data + head + 18);
    const int winAscent = ReadU16(data + os2 + 74);
    const int winDescent = ReadU16(data + os2 + 76);
    if (eblc < 0 || eblc + 8 > size || unitsPerEm == 0)
        return font;
    const std::uint32_t strikes = ReadU32(data + eblc + 4);
    for (std::uint32_t i = 0; i < strikes; ++i) {
        unsigned char* strike = data + eblc + 8 + 48 * qsizetype(i);
        if (strike + 48 > data + size)
            break;
        const int ppem = strike[45];
        const int ascent = (winAscent * ppem + unitsPerEm / 2) / unitsPerEm;
        const int descent = (winDescent * ppem + unitsPerEm / 2) / unitsPerEm;
        strike[16] = static_cast<unsigned char>(std::int8_t(ascent));   // hori.ascender
        strike[17] = static_cast<unsigned char>(std::int8_t(-descent)); // hori.descender
    }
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
        if (file.open(QIODevice::ReadOnly) &&
            QFontDatabase::addApplicationFontFromData(WithOriginalLineMetrics(file.readAll())) >= 0)
            g_replacementFaceRegistered = true;
    }
}

} // namespace platform
