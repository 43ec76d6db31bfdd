#pragma once

#include "model/AgentCommand.h"
#include "ui/KeyDownMonitor.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CommandMenu;
class ComposerActionButton;
class ComposerField;
class ConversationPanel;
class QAbstractButton;
class QShortcut;
namespace platform {
class FileChooser;
}

// The reply row of the conversation window: attach button, the draft's field and the send or stop
// button. While the draft starts a slash command the command menu floats above the field (a raised child
// of the window, never a popup, so the focus stays in the field), driven by a key monitor; an open
// native command's card floats in the same place, inside the window: content too tall for the collapsed
// window expands it. Reads and writes only the window's state and the selected agent's draft; sending,
// choosing and attaching are the panel's operations.
class ConversationComposer final : public QWidget {
    Q_OBJECT
public:
    explicit ConversationComposer(ConversationPanel& panel, QWidget* parent = nullptr);
    ~ConversationComposer() override;

    // Brings every part up to date with the panel and the hub.
    void refresh();
    // The chooser behind the attach button, which takes several files and folders at once: the app's
    // dialog over this window unless tests hand in their own.
    void setChooser(std::shared_ptr<platform::FileChooser> chooser);

    [[nodiscard]] ComposerField* field() const { return m_field; }
    [[nodiscard]] QAbstractButton* attachButton() const { return m_attach; }
    [[nodiscard]] ComposerActionButton* actionButton() const { return m_action; }
    // The floating menu and native card, while they exist (they may be hidden).
    [[nodiscard]] CommandMenu* menu() const;
    [[nodiscard]] QWidget* nativeCard() const { return m_card; }
    [[nodiscard]] const KeyDownMonitor& keyMonitor() const { return m_keys; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(KeyDownMonitor::Key key);
    void returnPressed();
    void attachPressed();
    static QCoro::Task<> chooseAttachments(QPointer<ConversationComposer> self);
    void actionPressed();
    void edited();
    void refreshButton();
    void refreshFloating();
    // The ids of the agent's requests waiting for an answer, each shown on a card of its own.
    [[nodiscard]] QStringList pendingRequests() const;
    // The card of an open native command, floated in `host`.
    [[nodiscard]] QWidget* buildNativeCard(NativeCommand command, QWidget* host);
    void placeFloating();
    void watchAncestors();
    [[nodiscard]] int current() const;

    ConversationPanel& m_panel;
    QAbstractButton* m_attach;
    ComposerField* m_field;
    ComposerActionButton* m_action;
    QShortcut* m_sendShortcut;
    QShortcut* m_stopShortcut;
    KeyDownMonitor m_keys;
    std::shared_ptr<platform::FileChooser> m_chooser;
    QPointer<CommandMenu> m_menu;
    QPointer<QWidget> m_card;
    std::optional<int> m_cardCommand;
    QStringList m_requestsBeside;  // the requests already waiting when the card opened
    QList<QPointer<QWidget>> m_watched;
    bool m_syncing = false;
    bool m_overflows = false;  // the floating content reaches above the window's pane
    bool m_expanding = false;  // the full height is asked for
};
