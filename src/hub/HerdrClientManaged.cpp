#include "hub/HerdrClient.h"

// Starting the app's own background Herdr session comes with the session choice; until then a managed
// connection connects to the running sessions directly.
void HerdrClient::connectManaged() { connect(); }
