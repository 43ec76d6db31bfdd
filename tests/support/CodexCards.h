#pragma once

#include "bridges/CodexRequestControllerInterface.h"
#include "model/CodexRequest.h"
#include "support/BridgeStubs.h"

#include <QJsonDocument>
#include <QJsonObject>

// A controller whose published state a test sets, and which records the answers it takes exactly as
// the real one lets them through: listed, joined and not yet sent.
using SpyController = StubCodexRequests;
