#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// A question shown as a sheet of window: modal to that window only, the
// message in bold with the informative text below it, each on lines of their
// own as wide as the texts need (up to a readable limit), so no word is split
// across lines. The caller adds the buttons and opens it; it deletes itself
// when closed.
QMessageBox *connectorSheet(QWidget *window, const QString &message, const QString &informative);
