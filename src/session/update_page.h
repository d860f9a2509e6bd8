#pragma once

#include <QUrl>

// Whether the browser may be sent to page as the connector's update: only a
// plain https page on a named host, with no credentials in the address.
bool offerableUpdatePage(const QUrl &page);
