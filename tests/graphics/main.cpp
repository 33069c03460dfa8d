#include <QCoreApplication>

#include <gtest/gtest.h>

// The reference tools run as child processes, which QProcess drives through an application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
