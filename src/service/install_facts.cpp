#include "install_facts.h"

// Stub until the bundle layer lands.
InstallFacts systemInstallFacts()
{
    return {};
}
