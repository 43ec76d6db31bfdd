#pragma once

#include "bridges/ClaudePermissionServer.h"
#include "support/LocalHttpServer.h"

#include <QString>

#include <gtest/gtest.h>

// A test of the real Claude Code asking through our installed hook: the program, a local stand-in of the
// messages API (the test gives it a handler) and our permission server, listening, with the built app's
// hook installed. Skips when Claude Code cannot be had. A suite derives it under its own name.
class RealClaudeHookTest : public testing::Test {
protected:
    void SetUp() override;

    QString program;
    LocalHttpServer api;
    ClaudePermissionServer server;
};
