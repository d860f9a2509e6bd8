#include <gtest/gtest.h>

#if defined(ZORVA_TEST_WIDGETS)
#include <QApplication>
#elif defined(ZORVA_TEST_CORE)
#include <QCoreApplication>
#endif

#include <sys/stat.h>

// The main of every group of tests, set up as the group asks:
// ZORVA_TEST_WIDGETS, an application object for widgets (offscreen where no
// platform is named: test discovery at build time has no display);
// ZORVA_TEST_CORE, one without widgets; ZORVA_TEST_UMASK, the mask the program
// sets first thing, on which the modes it promises rest.
int main(int argc, char **argv)
{
#ifdef ZORVA_TEST_UMASK
    ::umask(ZORVA_TEST_UMASK);
#endif
#ifdef ZORVA_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    testing::InitGoogleTest(&argc, argv);
#if defined(ZORVA_TEST_WIDGETS)
    QApplication app(argc, argv);
#elif defined(ZORVA_TEST_CORE)
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
