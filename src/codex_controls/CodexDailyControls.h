#pragma once

#include "codex_state/CodexControlsState.h"
#include "ui/Spinner.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AgentOverlaySurface;
class CodexArchiveConfirmation;
class CodexDailyButton;
class HerdrClient;
class PanelScrollArea;
class QHBoxLayout;
class QLabel;

// The Codex controls panel of one conversation: title and "Done", the project line, the tab bar, the
// notice, the busy indicator and the current tab's content, on the overlay glass. Reads and drives a
// CodexControlsState; an action still running when the panel goes away finishes in that state.
class CodexDailyControls final : public QWidget {
    Q_OBJECT
public:
    // `thread` empty: only the saved conversations. `tab`: the tab to open on. `close` hides the panel.
    CodexDailyControls(HerdrClient& client, QString thread, QString project, std::function<void()> close, QString tab,
                       QWidget* parent = nullptr);
    CodexDailyControls(HerdrClient& client, QString thread, QString project, std::function<void()> close, QString tab,
                       CodexControlsState::Services services, QWidget* parent = nullptr);
    ~CodexDailyControls() override;

    [[nodiscard]] CodexControlsState& state() const { return *m_state; }
    // The glass pane's size: the panel's fixed size.
    [[nodiscard]] QSize paneSize() const;

    [[nodiscard]] CodexDailyButton* doneButton() const { return m_done; }
    [[nodiscard]] QList<CodexDailyButton*> tabButtons() const { return m_tabs; }
    [[nodiscard]] QLabel* noticeLabel() const { return m_notice; }
    [[nodiscard]] CodexArchiveConfirmation* confirmation() const { return m_confirmation; }
    [[nodiscard]] QWidget* tabContent() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(const QString& project);
    void refreshView();
    void showContent();

    CodexControlsState* m_state;
    std::function<void()> m_close;
    AgentOverlaySurface* m_surface = nullptr;
    CodexDailyButton* m_done = nullptr;
    QList<CodexDailyButton*> m_tabs;
    QLabel* m_notice = nullptr;
    QWidget* m_busy = nullptr;
    PanelScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QString m_contentTab;
    CodexArchiveConfirmation* m_confirmation = nullptr;
    bool m_shown = false;
    bool m_wasBusy = false;  // a load ran at the last refresh
};
