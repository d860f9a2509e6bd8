#include <QApplication>

#include <gtest/gtest.h>

// Widgets need an application object; without a display the tests still run,
// and test discovery at build time has no display either.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
