#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <thread>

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

// A font as the layout describes it. Height < 0 is the character height in pixels (the em
// size), as the layout stores it.
struct TFont {
    QString Name = QStringLiteral("Tahoma");
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;

    QFont ToQFont() const;
    bool operator==(const TFont&) const = default;
};

// Chooses, once, the installed face that draws the layout's "Tahoma": the face itself when
// fontconfig knows it, else the packaged replacement (kReplacementFace), else none, so that the
// sans face that fontconfig prefers stands in. Faces are looked up by family name only.
// Needs the QGuiApplication; safe to call more than once.
void EnsureWindowFont();
// The family that EnsureWindowFont chose; empty when neither face is installed.
QString WindowFontFamily();

// Close to the layout face's widths and, at 11 pixels per em, its 13-pixel line; Debian's
// fonts-dejavu-extra.
inline constexpr const char16_t* kReplacementFace = u"DejaVu Sans Condensed";

// Loads fontconfig's configuration and font list (about 5 ms) on a thread of its own, so that
// the start-up goes on meanwhile (the Qt application connects to the display); the first font
// lookup then finds it loaded. Wait() or the destructor joins the thread; fontconfig itself is
// safe to enter from several threads.
//
// fontconfig reads the environment while it loads, and the environment is not safe to read while
// another thread changes it. Until Wait(), the caller changes nothing in it; Qt's connection to
// the display removes a startup-notification or activation token from it, so with either token
// present nothing loads ahead and the first font lookup loads fontconfig as usual.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

    void Wait();

private:
    std::thread m_thread;
};

} // namespace platform
