#pragma once

#include <QLineEdit>

// The window's text field. Disabled, its placeholder stays fainter than real
// disabled text would be, so an empty field never reads as filled in; in a
// dark appearance its fill stands out from the card it lies on. Both follow
// the palette when the desktop's appearance changes.
class ConnectorTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit ConnectorTextField(QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyAppearanceColors();
};
