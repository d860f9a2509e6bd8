// Another program's window to switch to, titled zorva-e2e-other.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("zorva-e2e-other"));
    window.resize(320, 240);
    window.show();
    return app.exec();
}
