#include <QCoreApplication>

#include <gtest/gtest.h>

// Completion notices and the devices' bus notifiers are delivered by a Qt event loop, so the
// suite runs inside an application object.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
