#pragma once

#include "model/AgentLight.h"
#include "model/HerdrAgent.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class CircleIconButton;
class ConversationPanel;
class QAction;
class QMenu;

// The conversation window's first row: the agent's mark, its title and a status line with a coloured
// dot, the options menu, the collapse button and the close button. It keeps nothing of its own: every
// flag it shows or sets is the window's, and the dialogs its items ask for are presented by the
// window's sheets. Main thread.
class ConversationHeader final : public QWidget {
    Q_OBJECT
public:
    // `close` hides the window.
    ConversationHeader(ConversationPanel& panel, std::function<void()> close, QWidget* parent = nullptr);

    // Reads the window and the hub again; also runs on every change of either.
    void refresh();

    // The dot's colour: dim while neither what the agent's state comes from (`connected`: Herdr, its
    // machine, or for an agent in a terminal of its own, always) nor the conversation's controls are
    // connected, orange while a setup screen shows, else the agent's light (dim without an agent).
    [[nodiscard]] static QColor dotColour(bool connected, bool threadConnected, bool setupScreen,
                                          std::optional<AgentLight> light);

    // What is shown: the title, the status line's text and its dot.
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QColor dot() const;
    [[nodiscard]] bool showsMark() const;
    // The options menu and its button, the collapse and close buttons.
    [[nodiscard]] QMenu* optionsMenu() const { return m_menu; }
    [[nodiscard]] QWidget* optionsButton() const { return m_options; }
    [[nodiscard]] CircleIconButton* collapseButton() const;
    [[nodiscard]] CircleIconButton* closeButton() const { return m_close; }

private:
    void build();
    void refreshMenu();
    void showMenu();
    void rename();

    ConversationPanel& m_panel;
    std::function<void()> m_closeAction;
    QWidget* m_markSlot = nullptr;
    QWidget* m_mark = nullptr;
    std::optional<HerdrAgent> m_markAgent;
    QWidget* m_title = nullptr;
    QWidget* m_status = nullptr;
    QWidget* m_options = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_activity = nullptr;
    QAction* m_link = nullptr;
    QAction* m_rechoose = nullptr;
    QAction* m_migrate = nullptr;
    QAction* m_terminal = nullptr;
    QAction* m_raw = nullptr;
    QAction* m_end = nullptr;
    CircleIconButton* m_expand = nullptr;
    CircleIconButton* m_collapse = nullptr;
    CircleIconButton* m_close = nullptr;
};
