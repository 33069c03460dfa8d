// The floor for the idle benchmark: an empty Qt window of the main window's size and place, doing
// nothing.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("idle window"));
    window.setFixedSize(425, 481);
    window.move(397, 372);
    window.show();
    return application.exec();
}
