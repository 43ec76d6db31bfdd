#pragma once

#include "ui/Theme.h"

#include <QWidget>

// What one row of the machines list shows.
struct MachineRowData {
    QString symbol;
    QString name;
    QString detail;
    QString state;
    Theme::Rgba color;
    int agents = 0;
    bool detailIsError = false;

    bool operator==(const MachineRowData&) const = default;
};

// One row of the machines list: the symbol, the name over its detail (orange when it is an error, at
// most two lines, cut in the middle), the agent count, the state's dot and text, then an optional
// trailing view. Names and details come from outside and are shown as plain text.
class MachineRow final : public QWidget {
    Q_OBJECT
public:
    explicit MachineRow(MachineRowData data, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setData(const MachineRowData& data);
    [[nodiscard]] const MachineRowData& data() const { return m_data; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }

    // "1 agent", else the count and " agents".
    [[nodiscard]] static QString agentCount(int agents);

private:
    class Body;

    MachineRowData m_data;
    Body* m_body;
    QWidget* m_trailing;
};
