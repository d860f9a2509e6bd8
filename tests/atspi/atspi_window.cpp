// The window as the program shows it, polling a stand-in connector on the
// port given as the only argument, without starting any service.
#include "connector_client.h"
#include "connector_window.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    ConnectorEnvironment environment = ConnectorEnvironment::system();
    environment.port = quint16(QByteArray(argv[1]).toUInt());
    ConnectorWindow controller(environment);
    controller.buildWindow();
    ConnectorClient client(environment.port);
    controller.session().setTransport(&client);
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, &controller, &ConnectorWindow::tick);
    timer.start();
    controller.topLevel()->show();
    return application.exec();
}
