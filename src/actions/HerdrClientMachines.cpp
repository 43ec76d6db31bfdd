#include "hub/HerdrClient.h"

// The saved-machine polling started with discovery; filled in with the saved machines.
void HerdrClient::startMachineDiscovery() {}
