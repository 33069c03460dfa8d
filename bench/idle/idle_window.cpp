// The floor for the idle and start-up benchmarks: an empty Qt window of the main window's size and
// place, doing nothing. Under bench_startup it marks its first steps (bench/common/marks.h).
#include "bench/common/floor_window.h"
#include "bench/common/marks.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    bench::Mark("fork to main: loading and linking the libraries, static initialisers");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    bench::Mark("Qt application: platform plugin, X connection");
    bench::SendMarks();
    QWidget window;
    bench::ShowFloorWindow(window, QStringLiteral("idle window"));
    return application.exec();
}
