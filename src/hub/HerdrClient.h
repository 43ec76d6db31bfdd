#pragma once

#include "hub/HerdrAgent.h"
#include "hub/Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

// The hub: the one object that knows every agent. (Its state, inventory and polling arrive with the hub core.)
class HerdrClient final : public QObject {
    Q_OBJECT
public:
    explicit HerdrClient(QObject* parent = nullptr) : QObject(parent) {}

    // Runs `program` with `arguments` (no shell) to its end and returns everything it printed on standard
    // output and error. The child gets Skelbrune's environment less "HERDR_*", PATH = searchPath, and the
    // null device as input. Fails with the system's launch error, the size-limit sentence past 8,000,000
    // bytes, the reply's "error.message" or the generic sentence on a non-zero exit. At `timeout` seconds
    // the program is terminated, then its process group killed after a short grace, and reading stops.
    // Completes exactly once, on the caller's thread.
    static QCoro::Task<Result<QByteArray>> run(QString program, QStringList arguments, double timeout);

    // Conversation links: the preference key under which the user linked a conversation file to
    // `agent` ("transcriptLink.<id>" for outside agents, "transcriptLink.<id>.<terminalID>" for other
    // agents with a terminal id), else nothing.
    [[nodiscard]] static std::optional<QString> manualLinkKey(const HerdrAgent& agent);
    // The agent's own reference and kind, else the linked file with kind "path", else nothing.
    [[nodiscard]] static std::pair<std::optional<QString>, std::optional<QString>> linkedReference(const HerdrAgent& agent);
    // The conversation key of the linked reference.
    [[nodiscard]] static std::optional<QString> migrationReference(const HerdrAgent& agent);
};
