#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>

namespace platform {

// A colour as the layout stores it: 0x00BBGGRR, or a system colour when the top byte is 0xFF.
using TColor = std::int32_t;
inline constexpr TColor clBtnFace = TColor(0xFF00000F);
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clWindow = TColor(0xFF000005);
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clRed = 0x000000FF;

QColor ColorToQColor(TColor color);
// A colour name as the layout writes it ("clBtnFace", "clRed", "33023"); false when unknown.
bool IdentToColor(const QString& text, TColor& color);

enum class TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int ANSI_CHARSET = 0;

// A font as the layout describes it. Height < 0 is the character height in pixels (the em
// size), as the layout stores it.
struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int Charset = DEFAULT_CHARSET;

    QFont ToQFont() const;
    bool operator==(const TFont&) const = default;
};

// Makes "Tahoma" available: when the system has no such face, registers the metric-compatible
// one that Debian's fonts-wine ships. Safe to call more than once.
void EnsureWindowFont();

} // namespace platform
