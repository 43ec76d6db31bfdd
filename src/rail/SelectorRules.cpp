/*
 * Pure functions that turn lists of lights, row counts and agent ids into the selector's text,
 * size and selection. They share no state and call nothing back, so the same input gives the same
 * result. The caller keeps the keyboard selection and hands it in for both move() and
 * isSelected().
 */
#include "rail/SelectorRules.h"

#include "ui/PanelTheme.h"

#include <algorithm>

namespace SelectorRules {

QString summary(const QList<AgentLight>& lights)
{
    const auto count = [&lights](AgentLight light) { return int(std::count(lights.begin(), lights.end(), light)); };
    const int needsYou = count(AgentLight::needsYou);
    const int working = count(AgentLight::working);
    const int done = count(AgentLight::done);
    QStringList parts;
    if (needsYou > 0) {
        parts << QString::number(needsYou) + (needsYou == 1 ? QStringLiteral(" needs you") : QStringLiteral(" need you"));
    }
    if (working > 0) {
        parts << QString::number(working) + QStringLiteral(" working");
    }
    if (done > 0) {
        parts << QString::number(done) + QStringLiteral(" done");
    }
    if (!parts.isEmpty()) {
        return parts.join(QStringLiteral(" \u00B7 "));
    }
    if (lights.size() == 1) {
        return QStringLiteral("1 agent \u00B7 all quiet");
    }
    return QString::number(lights.size()) + QStringLiteral(" agents \u00B7 all quiet");
}

double height(int rows, double errorLine) { return height(rows, 0, 0, errorLine); }

double height(int agents, int headers, double headerHeight, double errorLine)
{
    // The limit compares the height of the content, not the number of rows: at 54 a row and eight
    // full rows the limit is 432, so seven agents with two headers of 30 come to 438 and get the
    // full height.
    const Theme::Selector& look = Theme::selector;
    const double list = agents * look.rowHeight + headers * headerHeight;
    if (list > look.fullRows * look.rowHeight) {
        return look.fullHeight;
    }
    return std::min(std::max(list, look.rowHeight) + look.chrome + errorLine, look.fullHeight);
}

std::optional<QString> move(const QStringList& flat, const std::optional<QString>& keyboard,
                            const std::optional<QString>& hubSelected, Move move)
{
    if (flat.isEmpty()) {
        return std::nullopt;
    }
    // A keyboard selection that is set but no longer listed does not fall back to the hub's; it
    // counts as none, so down starts at the first id.
    const std::optional<QString>& current = keyboard ? keyboard : hubSelected;
    const qsizetype found = current ? flat.indexOf(*current) : -1;
    const qsizetype last = flat.size() - 1;
    qsizetype next = 0;
    switch (move) {
    case Move::down:
        next = found < 0 ? 0 : std::min(found + 1, last);
        break;
    case Move::up:
        next = found < 0 ? last : std::max<qsizetype>(found - 1, 0);
        break;
    case Move::left:
    case Move::right:
        next = found < 0 ? 0 : found;
        break;
    }
    return flat[next];
}

bool isSelected(const QString& agentID, const QString& openingID, const std::optional<QString>& keyboard,
                const std::optional<QString>& hubSelected)
{
    // The two tests are independent, so two rows can be highlighted at once when the keyboard has
    // moved away from the hub's selection.
    return (keyboard && *keyboard == agentID) || (hubSelected && *hubSelected == openingID);
}

} // namespace SelectorRules
