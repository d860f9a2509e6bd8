#include "qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>

bool installQtTranslation(QTranslator &translator, const QString &folder)
{
    // Nothing is installed if loading fails. The application keeps only a pointer, so translator
    // must outlive its use.
    return translator.load(QStringLiteral("qtbase_zh_CN"), folder) && QCoreApplication::installTranslator(&translator);
}
