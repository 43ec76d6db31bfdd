#include "hub/HerdrClient.h"

// The Herdr agent-integration check started at every connection; filled in with the integrations.
void HerdrClient::checkIntegrations() {}
