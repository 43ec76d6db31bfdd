/*
 * Lays out the row a message is written in (attach button, text field, send or stop button) and
 * floats a command menu and a native command's card above it. The panel holds the draft and the
 * view state: typing is stored there by edited(), and the panel's snapshotChanged brings changes
 * back through refresh(). That one pass updates the field, then the button, then the floating
 * widgets. The menu and the card are children of the window rather than of this row, so the row
 * creates, places, hides and deletes them itself and watches its ancestors for moves, resizes and
 * new parents.
 */
#include "conversation/ConversationComposer.h"

#include "commands/CommandMenu.h"
#include "conversation/ComposerActionButton.h"
#include "conversation/ComposerField.h"
#include "conversation/ComposerTheme.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationSheets.h"
#include "hub/DraftStore.h"
#include "hub/HerdrClient.h"
#include "platform/OutsideText.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/DialogFileChooser.h"
#include "ui/GlassSurface.h"
#include "ui/SkelbruneButtonStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QStringList>

#include <algorithm>

namespace {

class AttachButton final : public SkelbruneButton {
public:
    explicit AttachButton(QWidget* parent) : SkelbruneButton(ConversationTheme::composer.attachRadius, parent)
    {
        setFixedSize(int(ConversationTheme::composer.attachWidth), int(ConversationTheme::composer.attachHeight));
        // A click leaves the keyboard focus where it was, so typing goes on in the field.
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Attach files"));
        setToolTip(QStringLiteral("Attach files, images or screenshots — or drag them in, or paste with Ctrl+V"));
    }

protected:
    void paintLabel(QPainter& painter, const QRectF& box) override
    {
        const double side = Symbols::side(ConversationTheme::composer.attachSymbol);
        // A square centred in the box: with a box 30 wide and high and a side of 16, it starts at
        // 7, 7.
        Symbols::draw(painter, QStringLiteral("paperclip"),
                      QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                      ConversationTheme::composer.attachColor.color());
    }
};

} // namespace

ConversationComposer::ConversationComposer(ConversationPanel& panel, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_attach(new AttachButton(this)),
      m_field(new ComposerField([this] { returnPressed(); }, this)), m_action(new ComposerActionButton(this)),
      m_sendShortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this)),
      m_stopShortcut(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period), this)),
      m_keys(nullptr, [this](KeyDownMonitor::Key key) { return handleKey(key); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ConversationTheme::composer.spacing);
    row->addWidget(m_attach, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    row->addWidget(m_action, 0, Qt::AlignVCenter);

    connect(m_attach, &QAbstractButton::clicked, this, &ConversationComposer::attachPressed);
    connect(m_action, &QAbstractButton::clicked, this, &ConversationComposer::actionPressed);
    // Both shortcuts share the button's slot. refreshButton() enables at most one of them, and
    // actionPressed() goes by the button's mode.
    connect(m_sendShortcut, &QShortcut::activated, this, &ConversationComposer::actionPressed);
    connect(m_stopShortcut, &QShortcut::activated, this, &ConversationComposer::actionPressed);
    connect(m_field, &QPlainTextEdit::textChanged, this, &ConversationComposer::edited);

    connect(&m_panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        if (now.facts.draft != before.facts.draft && now.view.commandIndex != 0) {
            // Another draft starts its command menu at the top; this comes back here with it.
            m_panel.update([](ConversationPanel::ViewState& state) { state.commandIndex = 0; });
        }
        // Other changes in the snapshot leave the row alone. A part that refresh() or what it
        // calls begins to read must be listed here too, or a change of it alone would not show.
        if (!samePart(now, before, &S::selectedID, &S::agent, &S::displayTitle, &S::agentIsReplying, &S::canSubmit,
                      &S::attachments, &S::sending, &S::stopping, &S::view, &S::permissionRequests, &S::codexPending,
                      [](const S& s) { return s.facts.draft; })) {
            refresh();
        }
    });
    // The signal tells only of later changes; a draft the panel already holds has to be fetched
    // here.
    refresh();
}

// The menu and the card belong to the window, so Qt would not delete them along with this row.
ConversationComposer::~ConversationComposer()
{
    m_keys.setActive(false);
    delete m_menu;
    delete m_card;
}

CommandMenu* ConversationComposer::menu() const { return m_menu; }

// Without one set, a press of the paperclip makes a dialog chooser for the window. A choice
// already under way keeps the chooser it started with.
void ConversationComposer::setChooser(std::shared_ptr<platform::FileChooser> chooser)
{
    m_chooser = std::move(chooser);
}

// The stored index may be past the end once typing has shortened the list: index 4 with three
// matches gives 2. With no matches it gives -1, so callers check for an empty list before they use
// it as an index.
int ConversationComposer::current() const
{
    const qsizetype count = m_panel.commandMatches().size();
    return int(std::min<qsizetype>(m_panel.state().commandIndex, count - 1));
}

void ConversationComposer::refresh()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const QString& draft = now.facts.draft;
    // Setting the text drops the undo history and moves the cursor, so it is done only when the
    // draft differs, not after each key typed here.
    if (m_field->toPlainText() != draft) {
        // setPlainText() emits textChanged before it returns; the flag keeps edited() from storing
        // the panel's own draft again.
        m_syncing = true;
        m_field->setPlainText(draft);
        m_field->moveCursor(QTextCursor::End);
        m_syncing = false;
    }
    const QString title = now.agent ? TextLabel::outsideLine(now.displayTitle) : QStringLiteral("agent");
    m_field->setHint(QStringLiteral("Message ") + title + QStringLiteral("…"));
    refreshButton();
    refreshFloating();
}

void ConversationComposer::refreshButton()
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const auto& agent = now.agent;
    // Stop shows only while there is nothing to send: a draft of two spaces still counts as empty,
    // but one letter or one attachment turns the button back to sending, even in the middle of a
    // reply.
    const bool stop = agent && now.agentIsReplying && now.facts.draft.trimmed().isEmpty() && now.attachments.isEmpty();
    if (stop) {
        m_action->present(ComposerActionButton::Mode::stop, now.stopping, false,
                          QStringLiteral("Stop the agent"), QStringLiteral("Stop (Ctrl+.)"));
    } else {
        const QString label = agent && agent->isCodexLive() ? QStringLiteral("Queue message in Codex")
                                                           : QStringLiteral("Send message");
        m_action->present(ComposerActionButton::Mode::send, now.sending, now.canSubmit, label,
                          QStringLiteral("Send message (Enter)"));
    }
    // A sheet over the window is modal: its keys (Ctrl+Return in a field, Ctrl+. in the live terminal)
    // are its own, never the composer's.
    const bool sheet = ConversationSheets::presents(now.view);
    m_sendShortcut->setEnabled(!stop && !sheet);
    // Read after present() above, which may have changed whether the button is enabled.
    m_stopShortcut->setEnabled(stop && m_action->isEnabled() && !sheet);
}

void ConversationComposer::edited()
{
    if (m_syncing) {
        return;
    }
    // Stored even when empty, so clearing the field clears the draft.
    m_panel.setDraft(m_field->toPlainText());
}

// While commands match the draft, Return picks the highlighted one instead of sending the
// half-typed name as a message.
void ConversationComposer::returnPressed()
{
    const QList<AgentCommand> matches = m_panel.commandMatches();
    if (matches.isEmpty()) {
        m_panel.submitDraft();
    } else {
        m_panel.choose(matches[current()]);
    }
}

// Returns true when the key was spent on the menu, false when the menu has no use for it.
bool ConversationComposer::handleKey(KeyDownMonitor::Key key)
{
    const QList<AgentCommand> matches = m_panel.commandMatches();
    if (matches.isEmpty() || m_panel.state().nativeSheet) {
        return false;
    }
    const int now = current();
    const int last = int(matches.size()) - 1;
    switch (key) {
    case KeyDownMonitor::Key::up:
    case KeyDownMonitor::Key::down: {
        // The highlight stops at either end rather than wrapping: with three matches, down at
        // index 2 stays at 2.
        const int next = std::clamp(now + (key == KeyDownMonitor::Key::up ? -1 : 1), 0, last);
        m_panel.update([next](ConversationPanel::ViewState& state) { state.commandIndex = next; });
        return true;
    }
    case KeyDownMonitor::Key::tab:
        // Tab only completes the name: for a command named "x" the draft becomes "/x ", ready for
        // what follows it. Enter, below, chooses the command at once.
        m_panel.setDraft(QLatin1Char('/') + matches[now].name + QLatin1Char(' '));
        return true;
    case KeyDownMonitor::Key::escape: {
        const QString draft = m_panel.draft();
        // Keeps the text Escape was pressed on, not a plain flag; the draft itself stays as typed.
        m_panel.update([&draft](ConversationPanel::ViewState& state) { state.dismissedCommand = draft; });
        return true;
    }
    case KeyDownMonitor::Key::enter:
        m_panel.choose(matches[now]);
        return true;
    }
    return false;
}

// Being remote is tested first, so it decides for an agent that is also live in Codex. The first
// two ways only set view state; the file chooser is opened for the rest.
void ConversationComposer::attachPressed()
{
    const auto agent = m_panel.agent();
    if (agent && agent->isRemote()) {
        m_panel.update([](ConversationPanel::ViewState& state) { state.remoteFiles = true; });
        return;
    }
    if (agent && agent->isCodexLive()) {
        m_panel.update([](ConversationPanel::ViewState& state) {
            state.dailyTab = QStringLiteral("Files");
            state.dailyControls = true;
        });
        return;
    }
    // Nobody awaits the task: QCoro starts it at once and lets it run on after the returned object
    // is gone.
    chooseAttachments(this);
}

// The row may be destroyed while the dialog is open. Everything needed from `self` is therefore
// copied out before the co_await, and after it only locals and the guarded panel pointer are used.
// `self` must be alive at the call.
QCoro::Task<> ConversationComposer::chooseAttachments(QPointer<ConversationComposer> self)
{
    std::shared_ptr<platform::FileChooser> chooser = self->m_chooser;
    if (!chooser) {
        chooser = std::make_shared<DialogFileChooser>(*self->window());
    }
    QPointer<ConversationPanel> panel(&self->m_panel);
    // The files belong to the agent whose paperclip was pressed, whoever is selected when the dialog ends.
    const std::optional<HerdrAgent> pressedFor = panel->agent();
    platform::FileChooser::Request request;
    request.pick = platform::FileChooser::Pick::items;
    request.listing = platform::FileChooser::Listing::usual;
    const std::optional<QStringList> chosen = co_await chooser->chooseSeveral(request);
    // The panel may have gone during the wait. With no choice made, or no agent at the press,
    // there is nothing to attach or nobody to attach it to.
    if (!panel || !chosen || !pressedFor) {
        co_return;
    }
    QList<QUrl> urls;
    for (const QString& path : *chosen) {
        urls.append(QUrl::fromLocalFile(path));
    }
    panel->attach(*pressedFor, urls);
}

// Serves the button and both shortcuts; the mode the button shows decides between sending and
// stopping.
void ConversationComposer::actionPressed()
{
    if (m_action->mode() == ComposerActionButton::Mode::send) {
        m_panel.submitDraft();
        return;
    }
    const auto agent = m_panel.agent();
    if (agent && m_action->isEnabled()) {
        m_panel.hub().stop(*agent);
    }
}

// Brings the card, the menu and the key monitor in line with the panel's state, and is run again
// when the row is shown or an ancestor gets a new parent. A row that is itself the window has
// nothing to float over, so it shows neither.
void ConversationComposer::refreshFloating()
{
    QWidget* host = window();
    const auto native = m_panel.state().nativeSheet;
    const QList<AgentCommand> matches = native ? QList<AgentCommand>() : m_panel.commandMatches();
    const bool shown = isVisible() && host != this;
    // A sheet or dialog is modal over the window: the menu and the card stand above the window's content,
    // so they step aside while it is up and come back as they were (the card keeps its picks).
    const bool uncovered = shown && !ConversationSheets::presents(m_panel.state());

    const std::optional<int> cardCommand = native ? std::optional<int>(int(*native)) : std::nullopt;
    // The card is kept while its command and window stay the same, so that its picks last.
    // Deleting it clears the guarded pointer, which lets the step below build the next one.
    if (m_card && (cardCommand != m_cardCommand || m_card->parentWidget() != host)) {
        delete m_card;
    }
    m_cardCommand = cardCommand;
    const QStringList requests = pendingRequests();
    if (native && shown && !m_card) {
        m_card = buildNativeCard(*native, host);
        // It floats over the conversation's text, as the menu does.
        GlassSurface::standOverContent(*m_card);
        // No layout places it: it is placed again whenever what it shows changes its height.
        m_card->installEventFilter(this);
        // Requests already waiting when the card opens do not push it aside. Opened beside request
        // "a", it stays; when "b" arrives it hides, and once "b" is gone it returns, though "a"
        // still waits.
        m_requestsBeside = requests;
    }
    // A request's card that arrives while the card is open would lie under it, unseen: the card gives way
    // to it and comes back, as it was, once no newer request waits.
    const bool newer = std::any_of(requests.begin(), requests.end(),
                                   [this](const QString& id) { return !m_requestsBeside.contains(id); });
    const bool cardShown = uncovered && !newer;
    if (m_card) {
        // Keys pressed in the newer card's first moments were meant for this one: that card swallows them.
        KeyDownMonitor::stepAside(*m_card, newer);
    }
    // Compared first, so the card is raised only as it appears and not at each refresh.
    if (m_card && m_card->isVisible() != cardShown) {
        m_card->setVisible(cardShown);
        if (cardShown) {
            m_card->raise();
        }
    }

    // A menu left in a former window cannot serve the new one; it is made again below when needed.
    if (m_menu && m_menu->parentWidget() != host) {
        delete m_menu;
    }
    if (!matches.isEmpty() && uncovered) {
        if (!m_menu) {
            // The menu is the window's child and could outlive the panel, so it holds a guarded
            // pointer.
            m_menu = new CommandMenu([panel = QPointer<ConversationPanel>(&m_panel)](const AgentCommand& command) {
                if (panel) {
                    panel->choose(command);
                }
            }, host);
            GlassSurface::standOverContent(*m_menu);
        }
        m_menu->setCommands(matches, current());
        if (!m_menu->isVisible()) {
            m_menu->show();
            m_menu->raise();
        }
    } else if (m_menu) {
        m_menu->hide();
    }

    m_keys.setScope(host);
    // The same condition under which the menu shows. At other times arrows, Tab, Escape and Enter
    // are not the menu's.
    m_keys.setActive(uncovered && !native && !matches.isEmpty());
    // Comes last, because only widgets already visible are placed.
    placeFloating();
}

QStringList ConversationComposer::pendingRequests() const
{
    const ConversationSnapshot& now = m_panel.snapshot();
    QStringList ids;
    for (const ClaudePermissionRequest& request : now.permissionRequests) {
        ids.append(request.id);
    }
    if (now.codexPending) {
        // Codex's pending request goes under one fixed id, whichever it is, while Claude's
        // requests each bring their own.
        ids.append(QStringLiteral("codex"));
    }
    return ids;
}

QWidget* ConversationComposer::buildNativeCard(NativeCommand command, QWidget* host)
{
    return m_panel.nativeScreen(command, host);
}

// Puts whichever of the menu and the card is visible just above the field, as wide as its text.
// Until the field has a valid text area there is nothing to measure by.
void ConversationComposer::placeFloating()
{
    const QRect text = m_field->viewport()->geometry();
    if (!text.isValid() || window() == this) {
        return;
    }
    const QPoint topLeft = m_field->mapTo(window(), text.topLeft());
    // Above the field's frame, not its text: the frame's top edge and border stay in view.
    const int fieldTop = m_field->mapTo(window(), QPoint()).y();
    const int top = int(AgentOverlaySurface::margin());  // the window's pane
    bool overflows = false;
    for (QWidget* floating : {static_cast<QWidget*>(m_menu.data()), m_card.data()}) {
        if (!floating || !floating->isVisible()) {
            continue;
        }
        // A card's wrapped lines need the height they take at the field's width, not at its preferred one.
        const int height = floating == m_menu             ? m_menu->height()
                           : floating->hasHeightForWidth() ? floating->heightForWidth(text.width())
                                                           : floating->sizeHint().height();
        // With the field's top at 600, a gap of 8 and a height of 200, it stands at 392. At a
        // height of 700 it would stand at -108, above the pane: it is then held at the pane's top,
        // reaches down over the field and counts as overflowing.
        const int y = fieldTop - ConversationTheme::composer.floatGap - height;
        overflows = overflows || y < top;
        floating->setGeometry(topLeft.x(), std::max(y, top), text.width(), height);
    }
    m_overflows = overflows;
    if (overflows && m_panel.state().compact && !m_expanding) {
        // Too tall for the collapsed window: the full height holds it. Asked once this pass is over, as it
        // may run inside a change of the window's height.
        m_expanding = true;
        QMetaObject::invokeMethod(this, [this] {
            m_expanding = false;
            if (m_overflows && m_panel.state().compact) {
                m_panel.setCompact(false);
            }
        }, Qt::QueuedConnection);
    }
}

// The floating widgets stand in the window's coordinates, and a row gets no Move event when only
// an ancestor moves. So the whole chain up to the window is watched, and the field for its own
// moves within the row. Earlier filters are removed first, or a former parent would go on
// reporting; guarded pointers allow for ancestors deleted since.
void ConversationComposer::watchAncestors()
{
    for (const QPointer<QWidget>& watched : m_watched) {
        if (watched) {
            watched->removeEventFilter(this);
        }
    }
    m_watched.clear();
    for (QWidget* widget = this; widget; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
        if (widget->isWindow()) {
            break;
        }
    }
    m_field->installEventFilter(this);
    m_watched.append(m_field);
}

bool ConversationComposer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only the card's layout requests count. Its Move and Resize come from placeFloating() itself,
    // and answering them would call it from within its own work.
    if (watched == m_card) {
        if (type == QEvent::LayoutRequest) {
            placeFloating();
        }
    } else if (type == QEvent::Move || type == QEvent::Resize) {
        placeFloating();
    } else if (type == QEvent::ParentChange && watched != m_field) {
        // The new chain must be watched before the menu and the card are moved to what may be
        // another window.
        watchAncestors();
        refreshFloating();
    }
    return QWidget::eventFilter(watched, event);
}

// Only now is isVisible() true, without which refreshFloating() shows nothing, and the parents up
// to the window are known.
void ConversationComposer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchAncestors();
    refreshFloating();
}

// As the window's children, the menu and the card would stay on screen without the row. The menu
// is kept for reuse; the card is deleted, and refreshFloating() builds a fresh one at the next
// show if its command is still set.
void ConversationComposer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_keys.setActive(false);
    if (m_menu) {
        m_menu->hide();
    }
    delete m_card;
}
