// A floor for bench_startup: the empty Qt window of bench/idle/idle_window (the main window's size
// and place, nothing in it), shown only after the store has unpacked the recordings, as the player
// does. Its marks tell the benchmark how long the unpack alone took.
#include "bench/common/floor_window.h"
#include "bench/common/marks.h"
#include "platform/core/scoped_override.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    const platform::ScopedOverride programResources(platform::ProgramResources(), &resources::EmbeddedResources());
    bench::Mark("before the unpack");
    store::UnpackRecordings();
    bench::Mark("unpack");
    bench::SendMarks();
    QWidget window;
    bench::ShowFloorWindow(window, QStringLiteral("unpack window"));
    return application.exec();
}
