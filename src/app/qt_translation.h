#pragma once

#include <QString>

class QTranslator;

// Qt's own texts (a text field's context menu, the standard buttons of a
// message box) in Chinese, like the rest of the window: Qt's Chinese
// translation from folder, where the system keeps Qt's translations, loaded
// into translator and installed. False, and Qt's English stays, where the
// translation is missing.
bool installQtTranslation(QTranslator &translator, const QString &folder);
