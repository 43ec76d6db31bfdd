#pragma once

#include "model/AgentLight.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The agent selector's rules that depend on nothing but their inputs: its summary line, its height,
// where the arrow keys move the keyboard selection and which rows are highlighted.
namespace SelectorRules {

// "1 needs you · 2 working · 3 done" leaving out zero counts; with none of those
// "1 agent · all quiet" or "<n> agents · all quiet". `lights` are the listed agents' lights.
[[nodiscard]] QString summary(const QList<AgentLight>& lights);

// The page's height for `rows` selector rows: one row's worth at least, 54 a row plus 132, and from
// 9 rows on the height of 8 (the list scrolls). The discovery error line under the list, `errorLine`
// high while shown, adds its height, up to the height of 8 rows (the list then scrolls), so the list
// is never squeezed below its rows.
[[nodiscard]] double height(int rows, double errorLine = 0);
// The same for a list of `agents` rows and `headers` group headers `headerHeight` tall: sized by what the
// list holds, up to the height of 8 rows.
[[nodiscard]] double height(int agents, int headers, double headerHeight, double errorLine);

enum class Move { up, down, left, right };

// The agent id the keyboard selection moves to in `flat` (every listed id, group after group). The
// current one is `keyboard` when set, else `hubSelected`; one that is not listed counts as none. Down
// and up step without wrapping, from none to the first or the last; left and right keep the current
// one, from none the first. Nothing for an empty list.
[[nodiscard]] std::optional<QString> move(const QStringList& flat, const std::optional<QString>& keyboard,
                                          const std::optional<QString>& hubSelected, Move move);

// A row is highlighted when it is the keyboard selection, or when the agent that opening it would open
// (`openingID`) is the hub's selection.
[[nodiscard]] bool isSelected(const QString& agentID, const QString& openingID, const std::optional<QString>& keyboard,
                              const std::optional<QString>& hubSelected);

} // namespace SelectorRules
