/*
 * Carries what the session derived into the widgets. clearCode, renderUnavailable, updateExpiry
 * and renderState forward to the session, while showDocument and showUnavailable write a finished
 * look into the views. Both of these use hideCode when there is no pairing code to show, and the
 * caller then supplies the hint's text.
 */
#include "connector_window.h"

#include "connector_label.h"
#include "connector_qr_view.h"
#include "presentation_texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

// There is no default label, so a compiler that checks enum switches can point out a tone added
// later. Neutral leaves the switch and takes the secondary label colour below.
ConnectorColor badgeColor(BadgeTone tone)
{
    switch (tone) {
    case BadgeTone::connected:
        return ConnectorColor::systemGreenColor;
    case BadgeTone::connecting:
        return ConnectorColor::systemOrangeColor;
    case BadgeTone::failed:
        return ConnectorColor::systemRedColor;
    case BadgeTone::neutral:
        break;
    }
    return ConnectorColor::secondaryLabelColor;
}

} // namespace

void ConnectorWindow::clearCode()
{
    connector.clearCode();
}

void ConnectorWindow::hideCode()
{
    // Emptying the matrix as well as hiding it makes the same code count as new when it comes
    // back, so showDocument sets and repaints it.
    views.qr->setSize(0);
    views.qr->setModules(QByteArray());
    views.qr->hide();
    views.pairHint->show();
    views.pairDetail->setFullText(QString());
}

void ConnectorWindow::renderUnavailable()
{
    connector.showUnavailable();
}

void ConnectorWindow::showUnavailable(const UnavailableLook &look)
{
    // Makes the hint visible but leaves its old text, which is replaced below.
    hideCode();
    views.reset->hide();
    views.badge->setTextColor(ConnectorColor::secondaryLabelColor);
    views.badge->setFullText(look.texts.badge);
    views.pairHint->setFullText(look.texts.pairHint);
    views.zorva->setFullText(look.texts.zorva);

    views.relayProvider->setEnabled(false);
    views.connect->setEnabled(false);
    views.deviceName->setEnabled(false);
    // The button stays in view though disabled, while the stop button gives way; a document shown
    // later sets both again through updateConnectionControls.
    views.connect->show();
    views.disconnect->hide();

    views.retry->setText(QStringLiteral("启动连接器"));
    views.retry->setHidden(!look.retryOffered);
    views.retry->setEnabled(look.retryOffered);

    views.notice->setFullText(look.notice);
    views.projects->setFullText(QString());

    views.downloadUpdate->hide();
    views.updateNotice->hide();
}

void ConnectorWindow::updateExpiry()
{
    connector.updateExpiry();
}

void ConnectorWindow::renderState(const DesktopState &state)
{
    connector.showDocument(state);
}

void ConnectorWindow::showDocument(const DocumentLook &look)
{
    // Without a provider in the look the user's choice stands; any name but "thirdparty" selects
    // the first entry.
    if (look.provider)
        views.relayProvider->setCurrentIndex(*look.provider == u"thirdparty" ? 1 : 0);

    views.badge->setFullText(look.badge.text);
    views.badge->setTextColor(badgeColor(look.badge.tone));

    // While the user has put focus into the name field, documents leave its
    // text alone. Rewriting the same text would still move the cursor,
    // repaint the field and read its whole text out again to a screen reader.
    const bool nameBeingEdited = nameFocusedByUser && window && window->focusWidget() == views.deviceName;
    if (look.deviceName && !nameBeingEdited && views.deviceName->text() != *look.deviceName)
        views.deviceName->setText(*look.deviceName);
    views.deviceName->setEnabled(look.nameEnabled);

    views.zorva->setFullText(look.zorva);
    // Works from the session's state, not from look, and leaves the buttons as they are when
    // controlsLook returns nothing.
    updateConnectionControls();
    views.notice->setFullText(look.notice);
    views.projects->setFullText(look.projects);

    views.updateNotice->setFullText(look.updateNotice);
    views.updateNotice->setVisible(look.updateOffered);
    views.downloadUpdate->setVisible(look.updateOffered);
    views.downloadUpdate->setEnabled(look.updateOffered);

    views.reset->setVisible(look.resetShown);
    views.reset->setEnabled(true);
    views.reset->setText(look.resetTitle);

    if (look.codeShown) {
        // Redrawn only for a new matrix: an unchanged code keeps its pixels.
        if (views.qr->size() != look.qrSize || views.qr->modules() != look.qrModules) {
            views.qr->setSize(look.qrSize);
            views.qr->setModules(look.qrModules);
            views.qr->update();
        }
        // Compared apart from the matrix, so a changed description gets through even when the
        // pixels stay.
        if (views.qr->accessibleDescription() != look.qrDescription)
            views.qr->setAccessibleDescription(look.qrDescription);
        views.qr->show();
        views.pairHint->hide();
        views.pairDetail->setFullText(look.countdown);
    } else {
        hideCode();
        views.pairHint->setFullText(look.pairHint);
    }
    // Has to come last: it picks a control by whether it is visible and enabled, which the lines
    // above have just settled.
    refocusAfterAction();
}
