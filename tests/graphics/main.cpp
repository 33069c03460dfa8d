#include <QCoreApplication>

#include <gtest/gtest.h>

// Qt's picture code (QImage, its threaded smooth scaling) runs inside an application object, as in
// the player.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
