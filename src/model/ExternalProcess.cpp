/*
 * Tells which known agent program a process is by an exact, case-sensitive match on the last piece
 * of its command field.
 */
#include "model/ExternalProcess.h"

const QStringList& ExternalProcess::candidatePrograms()
{
    static const QStringList programs{QStringLiteral("codex"), QStringLiteral("claude"), QStringLiteral("gemini"),
                                      QStringLiteral("aider")};
    return programs;
}

QString ExternalProcess::name() const
{
    // Skipping empty pieces makes "/opt/codex/" give "codex"; "/" has no pieces and comes back
    // unchanged.
    const QStringList pieces = executable.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? executable : pieces.constLast();
}

std::optional<QString> ExternalProcess::provider() const
{
    QString program = name();
    if (program.endsWith(QLatin1String(".exe"))) {
        program.chop(4);
    }
    if (candidatePrograms().contains(program)) {
        return program;
    }
    return std::nullopt;
}
