/*
 * Tests the parsed address part by part, so an empty or relative one already fails on its scheme.
 */
#include "update_page.h"

bool offerableUpdatePage(const QUrl &page)
{
    return page.scheme().toLower() == u"https" && !page.host().isEmpty() && page.userName().isEmpty()
        && page.password().isEmpty();
}
