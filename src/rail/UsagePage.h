#pragma once

#include "model/ProviderUsage.h"
#include "ui/FrameTicker.h"
#include "ui/PanelScrollArea.h"

#include <QDateTime>
#include <QLocale>
#include <QList>
#include <QWidget>

#include <functional>

class PanelTextButton;
class QVBoxLayout;

// The usage page of the agents panel: a card per provider that reports windows (each window with its
// percentage left, a bar and the countdown to its reset), then the providers that report nothing, with
// a button that copies the Claude Code status-line setting which makes Claude Code save its usage where
// the hub reads it. Escape and "Agents" go back. The countdowns move on every 60 seconds.
class UsagePage final : public QWidget {
    Q_OBJECT
public:
    UsagePage(const QList<ProviderUsage>& rows, std::function<void()> back, std::function<void()> connections,
              QWidget* parent = nullptr);
    ~UsagePage() override;

    // The usage file as the shell names it: "${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune/usage/claude.json".
    [[nodiscard]] static QString usageFileShellPath();
    // The "statusLine" member to add to Claude Code's settings.json, one line.
    [[nodiscard]] static QString statusLineSetting();
    // "Resets " and the date and time, or nothing without a reset.
    [[nodiscard]] static QString resetToolTip(const std::optional<QDateTime>& resetsAt);
    // The date format of the tooltip: the locale's abbreviated style.
    [[nodiscard]] static QString abbreviatedDateFormat(const QLocale& locale);

    // Shows newer rows from the hub.
    void setRows(const QList<ProviderUsage>& rows);
    [[nodiscard]] const QList<ProviderUsage>& rows() const { return m_rows; }
    // The moment the countdowns are measured from: when the page was built, then every 60 seconds.
    [[nodiscard]] const QDateTime& now() const { return m_now; }
    [[nodiscard]] bool copied() const { return m_copied; }

    // What the page shows, for tests: the back and copy buttons (copy is null without Claude Code among
    // the unreported), the providers with a card, the unreported names line and every window's texts.
    [[nodiscard]] PanelTextButton* backButton() const { return m_back; }
    [[nodiscard]] PanelTextButton* copyButton() const { return m_copy; }
    [[nodiscard]] QStringList cardIDs() const;
    [[nodiscard]] const QString& unreportedNames() const { return m_unreported; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

    // The page's height at `width` holding all it shows (its header, title and every card) unscrolled.
    [[nodiscard]] int shownHeight(int width) const;
    // The height of a page of `rows`, built for the measure, at `width`.
    [[nodiscard]] static int shownHeight(const QList<ProviderUsage>& rows, int width);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void copySetting();

    QList<ProviderUsage> m_rows;
    std::function<void()> m_goBack;
    QDateTime m_now;
    bool m_copied = false;
    PanelTextButton* m_back = nullptr;
    PanelTextButton* m_copy = nullptr;
    QString m_unreported;
    PanelScrollArea* m_scroll;
    QWidget* m_content = nullptr;
    FrameTicker::Subscription m_timeline = 0;
};
