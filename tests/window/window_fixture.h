/*
 * Gives each window test a freshly built ConnectorWindow, with shorthands to render a Document and
 * look at the resulting widgets and state.
 */
#pragma once

#include "connector_label.h"
#include "connector_qr_view.h"
#include "connector_window.h"
#include "document.h"
#include "presentation_texts.h"
#include "qt_print.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// A built window whose clocks the test sets.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();

    void render(const Document &document) { controller->renderState(document.state()); }
    QWidget *window() const { return controller->topLevel(); }
    const ConnectorViews &views() const { return controller->controls(); }
    const ConnectorState &state() const { return controller->state(); }

    // The window's clock callbacks read these two members on each call, so assigning them moves
    // time.
    qint64 nowMs = 1'767'225'600'000;
    double uptime = 500;
    // Declared after the clocks, so it is destroyed before them.
    std::unique_ptr<ConnectorWindow> controller;
};
