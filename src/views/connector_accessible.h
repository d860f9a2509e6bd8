#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// How the window's views present themselves to screen readers where Qt's
// own choice does not fit: the window is a frame named by its title, the QR
// view a picture, a status label a status whose name changes are followed, and the connection-service box keeps the name it was given
// (Qt names a combo box on Linux by its current item) with the item as its value.
QAccessibleInterface *connectorAccessible(const QString &className, QObject *object);
