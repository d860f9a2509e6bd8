#include "windowed_mode.h"

#include <QApplication>
#include <QWidget>

int runWindowedMode(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zorva 随行连接器"));
    window.show();
    app.exec();
    return 0;
}
