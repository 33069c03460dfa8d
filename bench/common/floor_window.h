#pragma once

// The window of the benchmarks' floors: empty, with the size and place of the player's main
// window, so that showing it costs what showing the player's window would if it held nothing.
// Every floor shows this one window, so that their figures compare.

#include <QString>
#include <QWidget>

namespace bench {

inline void ShowFloorWindow(QWidget& window, const QString& title)
{
    window.setWindowTitle(title);
    window.setFixedSize(425, 481);
    window.move(397, 372);
    window.show();
}

} // namespace bench
