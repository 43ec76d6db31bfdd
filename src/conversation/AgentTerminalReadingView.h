#pragma once

#include "local_agents/AgentReadingStyle.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The agent's terminal text made easier to read: paragraph and code blocks on light cards under
// "Live terminal excerpt", with an orange box above while the agent waits for its startup choice.
// Nothing in it can be selected.
class AgentTerminalReadingView final : public QWidget {
    Q_OBJECT
public:
    explicit AgentTerminalReadingView(QWidget* parent = nullptr);

    // Shows `output` (its blocks, or when it is blank the loading or no-output line).
    void setOutput(const QString& output, bool loaded, bool needsSetup);

    [[nodiscard]] bool showsSetup() const;
    // The status line's text; empty while blocks show.
    [[nodiscard]] QString status() const;
    [[nodiscard]] bool showsSpinner() const;
    // One label per block card, in order.
    [[nodiscard]] const QList<QLabel*>& cards() const { return m_cards; }
    // "… (N KB earlier)" when only the end of the output is shown, else empty.
    [[nodiscard]] QString earlier() const;

private:
    void showBlocks(const QList<AgentReadingStyle::Block>& blocks);
    static void fill(QLabel& text, const AgentReadingStyle::Block& block);

    QWidget* m_setup;
    QWidget* m_status;
    QWidget* m_spinner;
    QLabel* m_statusText;
    QLabel* m_earlier;
    QVBoxLayout* m_cardsColumn;
    QList<QLabel*> m_cards;
    QList<AgentReadingStyle::Block> m_blocks;  // what each card shows
    QString m_output;
};
