#include "local_agents/ExternalTerminalListings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace ExternalTerminalListings {

namespace {

bool isTmuxServer(const QString& command)
{
    return command == QLatin1String("tmux: server") || QFileInfo(command).fileName() == QLatin1String("tmux");
}

} // namespace

std::optional<QString> paneOn(const QString& listing, const QString& device)
{
    static const QRegularExpression paneID(QStringLiteral("^%[0-9]+$"));
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2 && fields.at(0) == device && paneID.match(fields.at(1)).hasMatch()) {
            return fields.at(1);
        }
    }
    return std::nullopt;
}

ParentStep parentStep(const QString& output)
{
    using Host = ExternalTerminalInput::Host;
    const QString line = output.trimmed();
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        return {std::nullopt, true, 0};
    }
    const QString command = line.mid(blank + 1).trimmed();
    if (command.endsWith(QLatin1String("Terminal.app/Contents/MacOS/Terminal"))) {
        return {Host::terminal, false, 0};
    }
    if (command.endsWith(QLatin1String("Ghostty.app/Contents/MacOS/ghostty"))) {
        return {Host::ghostty, false, 0};
    }
    if (QFileInfo(command).fileName() == QLatin1String("herdr")) {
        return {std::nullopt, true, 0};
    }
    if (isTmuxServer(command)) {
        return {Host::tmux, false, 0};
    }
    bool ok = false;
    const int parent = line.left(blank).toInt(&ok);
    return {std::nullopt, false, ok ? parent : 0};
}

} // namespace ExternalTerminalListings
