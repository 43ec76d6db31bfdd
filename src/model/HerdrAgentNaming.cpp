/*
 * Derives the texts that say where an agent works and runs from its fields alone, without looking
 * at the disk. The host label is worked out from the host, so the two cannot disagree.
 */
#include "model/HerdrAgent.h"

#include <QDir>
#include <QFileInfo>

QString HerdrAgent::projectLabel() const
{
    QString label;
    if (machine) {
        label = machine->label + QStringLiteral(" \u00B7 ");
    }
    if (!context.startsWith('/')) {
        return label + context;
    }
    // QDir::cleanPath drops a trailing slash, so "/a/api/" names api; the root alone names itself.
    const QString folder = QFileInfo(QDir::cleanPath(context)).fileName();
    return label + (folder.isEmpty() ? QStringLiteral("/") : folder);
}

AgentHost HerdrAgent::host() const
{
    // The order matters: a live Codex conversation wins over any process details, and a known host
    // application wins over `herdrOwned`.
    if (isCodexLive()) {
        return AgentHost::codexApp();
    }
    if (externalProcess) {
        if (externalProcess->hostApp) {
            const QString& path = *externalProcess->hostApp;
            // Only the last suffix is dropped: "/Applications/My.Term.app" is named "My.Term".
            return AgentHost::app(path, QFileInfo(path).completeBaseName());
        }
        return herdrOwned ? AgentHost::herdr() : AgentHost::none();
    }
    return AgentHost::herdr();
}

std::optional<QString> HerdrAgent::hostLabel() const
{
    const AgentHost where = host();
    switch (where.kind) {
    case AgentHost::Kind::app:
        return where.name;
    case AgentHost::Kind::herdr:
        return QStringLiteral("Herdr");
    case AgentHost::Kind::codexApp:
        return QStringLiteral("Codex app");
    case AgentHost::Kind::none:
        break;
    }
    return std::nullopt;
}
