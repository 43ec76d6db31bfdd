/*
 * Hands the start of machine discovery to the saved-machines object.
 */
#include "hub/HerdrClient.h"

void HerdrClient::startMachineDiscovery() { m_savedMachines->startMachineDiscovery(); }
