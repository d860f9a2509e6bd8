/*
 * Ties the connector session to the window's widgets. The constructor subscribes to the session's
 * signals while no window exists; buildWindow() then creates the widgets and routes the user's
 * clicks, picks and edits to member methods, several of which pass them on to the session.
 * Handlers that write to the views rely on buildWindow() having run before the session emits.
 */
#include "connector_window.h"

#include "connector_label.h"
#include "connector_qr_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

ConnectorWindow::ConnectorWindow(ConnectorEnvironment environment, QObject *parent)
    : QObject(parent), connector(std::move(environment))
{
    // A callback rather than a stored flag, so each answer reflects the window at that moment;
    // before buildWindow() it says not paused.
    connector.setPollsPaused([this] { return window && window->isMinimized(); });
    QObject::connect(&connector, &ConnectorSession::documentShown, this, &ConnectorWindow::showDocument);
    QObject::connect(&connector, &ConnectorSession::unavailableShown, this, &ConnectorWindow::showUnavailable);
    QObject::connect(&connector, &ConnectorSession::controlsChanged, this, &ConnectorWindow::updateConnectionControls);
    QObject::connect(&connector, &ConnectorSession::serviceStarting, this, &ConnectorWindow::showStarting);
    // Clears the note blockForAction() makes when it disables the control that had the focus.
    QObject::connect(&connector, &ConnectorSession::serviceStopping, this, [this] { focusLostToAction = false; });
    QObject::connect(&connector, &ConnectorSession::actionStarted, this, &ConnectorWindow::blockForAction);
    QObject::connect(&connector, &ConnectorSession::codeCleared, this, &ConnectorWindow::hideCode);
    QObject::connect(&connector, &ConnectorSession::pairHintChanged, this,
                     [this](const QString &hint) { views.pairHint->setFullText(hint); });
    QObject::connect(&connector, &ConnectorSession::countdownChanged, this,
                     [this](const QString &line) { views.pairDetail->setFullText(line); });
}

ConnectorWindow::~ConnectorWindow() = default;

void ConnectorWindow::buildWindow()
{
    // Has no parent widget: the smart pointer alone owns it, and the views are built inside it.
    window = std::make_unique<QWidget>();
    views = buildConnectorLayout(window.get());
    // The window itself holds focus until the user moves it, so activating the
    // window gives it back to the window and not to the first control.
    window->setFocus();
    // The field's events pass through this object's eventFilter() before the field handles them.
    views.deviceName->installEventFilter(this);

    // The member connect() hides QObject::connect inside this class. Only the
    // user's own picks and edits reach the controller: the program's selection
    // and setText send nothing.
    QObject::connect(views.connect, &QPushButton::clicked, this, [this] { connect(); });
    QObject::connect(views.disconnect, &QPushButton::clicked, this, [this] { disconnect(); });
    QObject::connect(views.retry, &QPushButton::clicked, this, [this] { retry(); });
    // While a phone is paired this only opens a question; the reset follows from its answer.
    QObject::connect(views.reset, &QPushButton::clicked, this, [this] { resetPairing(); });
    QObject::connect(views.downloadUpdate, &QPushButton::clicked, this, [this] { downloadUpdate(); });
    // Also emitted when the user picks the entry already selected, so a call does not prove that
    // the provider differs.
    QObject::connect(views.relayProvider, &QComboBox::activated, this, [this] { providerChanged(); });
    QObject::connect(views.deviceName, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // Covers the whole application, not just this window; either pointer is null when focus comes
    // from or goes to another program.
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget *old, QWidget *now) { focusChanged(old, now); });
}
