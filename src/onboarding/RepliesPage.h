#pragma once

#include "onboarding/OnboardingPage.h"
#include "services/Analytics.h"
#include "services/TerminalAccess.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>

#include <functional>
#include <optional>

class OnboardingButton;
class QAbstractButton;
class TerminalRow;
class TerminalColumn;

// The tour's replies step: whether Skelbrune can type replies and Stop into the two terminal apps it
// reaches (tmux, Ghostty), each with its icon, its state and, before the first result, "Allow". The
// states are checked when the page shows and whenever Skelbrune becomes active again. Return presses
// "Continue".
class RepliesPage final : public OnboardingPage {
    Q_OBJECT
public:
    // The check the page asks; a plain function so a check still running may outlive the page.
    using Check = QCoro::Task<TerminalAccess::State> (*)(QString app, bool ask);
    // Where "terminal_access" goes: the analytics recorder.
    using Capture = void (*)(const QString& event, const QJsonObject& properties);

    struct Terminal {
        QString name;
        QString app;        // the identifier the check and the icon look up
        QString analytics;  // the "app" property of "terminal_access"
    };
    // tmux, then Ghostty.
    [[nodiscard]] static const QList<Terminal>& terminals();

    RepliesPage(std::function<void()> next, Check check = &TerminalAccess::check, Capture capture = &Analytics::capture,
                QWidget* parent = nullptr);

    // Checks every app without asking, one after the other, and stores the results. Records nothing.
    void refresh();
    // Checks `app` with asking, records "terminal_access" and stores the result. Returns at once.
    void ask(const QString& app);

    // The last known state of `app`; nothing before its first result.
    [[nodiscard]] std::optional<TerminalAccess::State> status(const QString& app) const;
    // The text of `app`'s control ("Allow", "Allowed", "Open it to allow", …).
    [[nodiscard]] QString control(const QString& app) const;
    // `app`'s "Allow" button; null while its row shows none.
    [[nodiscard]] QAbstractButton* allowButton(const QString& app) const;
    [[nodiscard]] bool showsBadge(const QString& app) const;
    [[nodiscard]] OnboardingButton* continueButton() const { return m_continue; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts {
        QWidget* art;
        QWidget* content;
        OnboardingButton* button;
    };
    RepliesPage(std::function<void()> next, Check check, Capture capture, Parts parts, QWidget* parent);

    static QCoro::Task<> refreshing(QPointer<RepliesPage> page, Check check);
    static QCoro::Task<> asking(QPointer<RepliesPage> page, Check check, Capture capture, Terminal terminal);
    void store(const QString& app, TerminalAccess::State state);

    std::function<void()> m_next;
    Check m_check;
    Capture m_capture;
    OnboardingButton* m_continue;
    QHash<QString, TerminalAccess::State> m_status;
    QHash<QString, TerminalRow*> m_rows;
    QHash<QString, TerminalColumn*> m_columns;
};
