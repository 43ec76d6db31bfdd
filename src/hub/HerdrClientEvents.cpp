#include "hub/HerdrClient.h"

// Session-socket event streams and event-driven refreshes; until they exist the heartbeat alone drives
// the passes (every 2 seconds, as with no stream open).
void HerdrClient::updateEventStreams() {}

void HerdrClient::requestRefresh() {}
