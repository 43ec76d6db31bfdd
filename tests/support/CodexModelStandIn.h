#pragma once

#include "support/LocalHttpServer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// A stand-in for the model service the real Codex program talks to, so that it runs offline. Free of
// GoogleTest, for the tests and the benchmarks alike.
namespace RealCodex {

// The model stand-ins (streamed Responses API replies). `greeting`: one assistant message, "Hello from the
// mock model.". `escalating`: asked to "Run the command", it calls exec_command with `command` outside the
// sandbox (justified with "The test needs it."), then ends the turn once the call's output came back;
// anything else it answers with a message.
[[nodiscard]] LocalHttpServer::Response greeting(const LocalHttpServer::Request& request);
[[nodiscard]] LocalHttpServer::Response escalating(const LocalHttpServer::Request& request, const QString& command);
// The config.toml that points Codex at a stand-in on `modelURL`: no retries, on-request approvals, a
// read-only sandbox.
[[nodiscard]] QByteArray offlineConfig(const QUrl& modelURL);

} // namespace RealCodex
