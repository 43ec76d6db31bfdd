#include "hub/HerdrClient.h"

// Every connection refreshes the integration status that the setup views show.
void HerdrClient::checkIntegrations() { m_integrationSetup->checkIntegrations(); }
