#include "hub/HerdrClient.h"

// The background discovery of outside-terminal agents, live Codex conversations, saved machines and
// usage windows is started here; its loops are added with local discovery.
void HerdrClient::startDiscovery() {}
