#pragma once

#include "conversation/ConversationHubActions.h"
#include "conversation/HerdrTerminalSheet.h"
#include "hub/HerdrAgent.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AttachmentChips;
class CircleIconButton;
class ConversationPanel;
class HerdrClient;
class PanelTextButton;
class QLabel;
class QPlainTextEdit;

// The conversation window's content: the selected agent's title and status, its transcript or terminal
// text, the composer with its slash-command menu and attachments, and the send status. It always shows
// the hub's selection; its state lives in `panel()`. Escape closes the window; files and images dropped
// on it, or pasted with Ctrl+V, are attached.
class HerdrOutputView final : public QWidget {
    Q_OBJECT
public:
    // `close` hides the window; `resize(true)` asks for the compact height, `resize(false)` the full one.
    HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool compact)> resize,
                    QWidget* parent = nullptr);
    HerdrOutputView(HerdrClient& client, std::function<void()> close, std::function<void(bool compact)> resize,
                    ConversationHubActions actions, QWidget* parent = nullptr);
    ~HerdrOutputView() override;

    [[nodiscard]] ConversationPanel& panel() const { return *m_panel; }
    // The agent shown: the hub's selection as it lists it; none without one.
    [[nodiscard]] std::optional<HerdrAgent> agent() const;
    // The header as shown: the title, a line break, the status.
    [[nodiscard]] QString text() const;
    // "Open terminal…": shows the live terminal for the shown agent until its "Done".
    void openTerminal();
    // The open live terminal, if any.
    [[nodiscard]] HerdrTerminalSheet* terminalSheet() const { return m_terminal; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The live terminal follows the panel's `interactiveTerminal` and the shown agent.
    void presentTerminal();
    void build();
    void refresh();
    void refreshContent();
    void refreshComposer();
    void refreshSheet();
    void chooseFiles();
    void attachPressed();
    bool composerKey(QKeyEvent* key);

    std::function<void()> m_close;
    std::function<void(bool)> m_resize;
    ConversationPanel* m_panel;
    QWidget* m_body = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    CircleIconButton* m_collapse = nullptr;
    QPlainTextEdit* m_content = nullptr;
    QLabel* m_sheet = nullptr;
    PanelTextButton* m_sheetClose = nullptr;
    QLabel* m_menu = nullptr;
    AttachmentChips* m_chips = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    CircleIconButton* m_attach = nullptr;
    CircleIconButton* m_send = nullptr;
    PanelTextButton* m_openTerminal = nullptr;
    QLabel* m_footer = nullptr;
    QWidget* m_dropHint = nullptr;
    bool m_refreshing = false;
    QPointer<HerdrTerminalSheet> m_terminal;
};
