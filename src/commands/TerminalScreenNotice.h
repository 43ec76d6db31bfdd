#pragma once

#include "actions/OutsideTerminal.h"
#include "model/HerdrAgent.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QAbstractButton;

// Shown above the composer after a command opened a screen in an outside agent's terminal: says where,
// brings that tab or pane to the front on request and, where keys can be sent (Ghostty, tmux), offers
// eight keys to work the screen from here. A failure shows as one orange sentence until the next
// success. Everything it does in that terminal goes through the hub's `OutsideTerminal`. Main thread;
// the terminal calls run as tasks that end harmlessly after the notice is gone.
class TerminalScreenNotice final : public QWidget {
    Q_OBJECT
public:
    using Host = OutsideTerminal::Host;

    struct Key {
        QString symbol;
        QString name;  // as sent
    };

    // `command` is the name without "/". The host lookup starts at once. `terminal` (the hub's
    // `actions().outsideTerminal()`) must outlive the notice.
    TerminalScreenNotice(QString command, HerdrAgent agent, std::function<void()> dismiss, QWidget* parent,
                         OutsideTerminal& terminal);
    // Ends the key presses and "Show tab" still running.
    ~TerminalScreenNotice() override;

    [[nodiscard]] static const QList<Key>& keys();
    // "Ghostty tab", "Terminal tab", "tmux pane", or "terminal tab" while the host is unknown.
    [[nodiscard]] static QString place(const std::optional<Host>& host);

    // For tests: what is shown.
    [[nodiscard]] const std::optional<Host>& host() const { return m_host; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QList<QAbstractButton*> keyButtons() const { return m_keys; }
    [[nodiscard]] QAbstractButton* showTabButton() const { return m_showTab; }
    [[nodiscard]] QAbstractButton* dismissButton() const { return m_dismiss; }

signals:
    // The host lookup, a key press or "Show tab" ended and its outcome is shown.
    void settled();

private:
    static QCoro::Task<> lookUp(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal, ExternalProcess process);
    static QCoro::Task<> pressKey(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal, QString key,
                                  HerdrAgent agent, platform::CancelToken cancel);
    static QCoro::Task<> bringToFront(QPointer<TerminalScreenNotice> self, OutsideTerminal* terminal, HerdrAgent agent,
                                      platform::CancelToken cancel);
    void setHost(std::optional<Host> host);
    void setOutcome(std::optional<QString> error);
    void refresh();

    QString m_command;
    HerdrAgent m_agent;
    OutsideTerminal* m_terminal;
    platform::CancelToken m_cancel = platform::Cancellation::create();
    std::optional<Host> m_host;
    std::optional<QString> m_error;
    QLabel* m_headline = nullptr;
    QWidget* m_pad = nullptr;
    QLabel* m_errorLine = nullptr;
    QList<QAbstractButton*> m_keys;
    QAbstractButton* m_showTab = nullptr;
    QAbstractButton* m_dismiss = nullptr;
};
