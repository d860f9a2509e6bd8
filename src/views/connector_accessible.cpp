/*
 * Picks the accessible interface for a widget by the class name Qt hands to an accessibility
 * factory. connectorAccessible() answers with a plain QAccessibleWidget in a chosen role or, for a
 * combo box, with ComboBoxAccessible, which reads its value from the box and opens its list on
 * request. A null answer leaves the choice to Qt.
 */
#include "connector_accessible.h"

#include "connector_label.h"

#include <QAccessibleWidget>
#include <QComboBox>

namespace {

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        // Other kinds, the name among them, go to the base class, so a new selection changes the
        // value and leaves the name alone.
        if (kind == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
};

} // namespace

QAccessibleInterface *connectorAccessible(const QString &className, QObject *object)
{
    // Turning away objects that are not widgets first is what makes the cast below valid.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("ConnectorQRView"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    // A label in another role falls through to null.
    if (className == QLatin1String("ConnectorLabel")
        && static_cast<ConnectorLabel *>(widget)->accessibleRole() == QAccessible::StatusBar)
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox *>(widget));
    // Reached only by a plain widget: every Qt window class is taken by its
    // own name before.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}
