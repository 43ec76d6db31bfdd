#pragma once

#include "conversation/ConversationHubActions.h"
#include "model/HerdrAgent.h"
#include "terminal/HerdrTerminalSheet.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AgentOverlaySurface;
class AttachmentChips;
class AttentionBanner;
class CodexControlsRow;
class CodexRequestList;
class ConversationArea;
class ConversationComposer;
class ConversationDropTarget;
class ConversationFooter;
class ConversationHeader;
class ConversationPanel;
class ConversationSheets;
class HerdrClient;
class OutsideTerminalNote;
class PanelTextButton;
class PendingRequestCard;
class QLabel;
class QScrollArea;
class ReplyNotes;
class SheetLayer;
class TerminalControlsPad;

// The conversation window's content. It always shows the hub's selection; its state lives in `panel()`.
// A fixed box on the overlay pane, 510 × 580 (300 while compact), holding a column of sections, each
// present only while it applies: header, the live Codex row with its requests, the attention banner, the
// outside-terminal note, the error line, the scrolled conversation, "Expand to respond", the terminal
// pad, the reply group (pending Claude Code request, screen notice, send status, attachments, composer)
// and the footer. Escape closes the window; files dropped on it, or pasted with Ctrl+V, are attached. It
// closes only through its close action, which "End session" runs once the agent's pane is closed: an agent
// that vanishes leaves it showing no agent until it is back.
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
    // A real open: the caret goes to the composer's field, now or as soon as the window has the keyboard,
    // unless a sheet is up.
    void focusComposer();
    // "Open terminal…": shows the live terminal for the shown agent until its "Done".
    void openTerminal();
    // The open live terminal, if any.
    [[nodiscard]] HerdrTerminalSheet* terminalSheet() const;
    // The in-window modal overlay the sheets are presented in.
    [[nodiscard]] SheetLayer& sheetLayer() const { return *m_sheetLayer; }
    // The conversation's scroll view; a new one for each selected id.
    [[nodiscard]] QScrollArea& scrollArea() const { return *m_scroll; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildReplyGroup();
    QWidget* buildNotice();
    void refreshNotice(bool shown);
    // A new scroll view and conversation for the selected id, opening at the bottom.
    void freshScrollArea();
    // `before` is the id selected until now.
    void selectionChanged(const std::optional<QString>& before);
    // Closes the window whose agent the hub dropped when the source that listed it answers without it: the
    // agent ended.
    void closeIfEnded();
    // Selects again the agent the hub dropped while the window showed it, once the hub lists it again:
    // the same pane, terminal and program, not another run that took its pane id.
    void showLostAgent();
    void followCodexThread(const QString& thread);
    // Shows each section by the rules and sizes the box.
    void refresh();
    [[nodiscard]] bool expandApplies() const;
    // The box's height: the window's, up to the designed height.
    void fitBox();
    void fitSections();
    void catchUpLayouts();
    void clampSendStatus(int width, int height);
    [[nodiscard]] QLayout* sections() const;
    // The status line stands in the reply group, or above the pad while the pad is shown, so that a line
    // appearing after a key never moves the keys.
    void placeSendStatus(bool abovePad);

    std::function<void()> m_close;
    std::function<void(bool)> m_resize;
    ConversationPanel* m_panel;
    AgentOverlaySurface* m_surface = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_column = nullptr;
    ConversationHeader* m_header = nullptr;
    QWidget* m_codexSection = nullptr;
    CodexControlsRow* m_codexRow = nullptr;
    QWidget* m_codexRequests = nullptr;
    QPointer<CodexRequestList> m_codexList;
    QString m_codexThread;
    AttentionBanner* m_banner = nullptr;
    bool m_bannerApplies = false;
    bool m_fitting = false;
    OutsideTerminalNote* m_outsideNote = nullptr;
    QLabel* m_error = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_conversationRule = nullptr;
    bool m_atBottom = true;
    std::optional<HerdrAgent> m_shown;  // the last row of the selection the hub listed
    PanelTextButton* m_expand = nullptr;
    TerminalControlsPad* m_pad = nullptr;
    QWidget* m_reply = nullptr;
    PendingRequestCard* m_request = nullptr;
    QWidget* m_notice = nullptr;
    QPointer<QWidget> m_noticeCard;
    QString m_noticeKey;
    QLabel* m_sendStatus = nullptr;
    int m_sendStatusLines = 0;  // the lines the plan leaves it
    AttachmentChips* m_chips = nullptr;
    ReplyNotes* m_replyNotes = nullptr;
    ConversationComposer* m_composer = nullptr;
    ConversationFooter* m_footer = nullptr;
    SheetLayer* m_sheetLayer = nullptr;
    ConversationSheets* m_sheets = nullptr;
    ConversationDropTarget* m_dropTarget = nullptr;
};
