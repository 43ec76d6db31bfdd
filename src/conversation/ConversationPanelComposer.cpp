// The composer's actions: draft, slash commands, attachments and sending.
#include "conversation/Attachments.h"
#include "conversation/ConversationPanel.h"
#include "conversation/PasteMonitor.h"

#include "hub/HerdrClient.h"
#include "local_agents/AgentSends.h"
#include "model/AgentProvider.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/Analytics.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Lower case, because attach lowers a file's suffix before looking here. The match only splits the
// analytics count into images and files; it accepts or refuses nothing.
const QSet<QString> imageExtensions{"png", "jpg", "jpeg", "heic", "gif", "tiff", "webp"};

bool hasWhiteSpace(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

QString providerOf(const std::optional<HerdrAgent>& agent) { return agent ? agent->provider : QString(); }

} // namespace

QString ConversationPanel::draft() const
{
    const auto& selected = m_hub.selectedID();
    return selected ? m_hub.draftStore()->draft(*selected) : QString();
}

void ConversationPanel::setDraft(const QString& text)
{
    const auto& selected = m_hub.selectedID();
    if (selected) {
        m_hub.draftStore()->setDraft(*selected, text);
    }
}

QList<AgentCommand> ConversationPanel::commands() const
{
    const auto shown = agent();
    return shown ? m_actions.listCommands(shown->provider, shown->context) : QList<AgentCommand>();
}

// Matches only while the command name itself is being typed: "/mod" looks up "mod", while "/model
// x" gives no list because of the space. A dismissed command stays hidden only as long as the
// draft equals it exactly.
QList<AgentCommand> ConversationPanel::commandMatches() const
{
    const QString text = draft();
    if (!text.startsWith(QLatin1Char('/')) || hasWhiteSpace(text) || m_state.dismissedCommand == text) {
        return {};
    }
    return matchingCommands(text.mid(1), commands()).mid(0, commandLimit);
}

// Decides whether a command is answered by a card here or goes on as text. A Codex agent that is
// not live has only the usage card; a live one also has the model choice, and a Claude agent that
// is not live has all four.
bool ConversationPanel::hasNative(NativeCommand command) const
{
    const auto shown = agent();
    if (!shown) {
        return false;
    }
    const bool claude = providerOfProgram(shown->provider) == AgentProvider::claude;
    switch (command) {
    case NativeCommand::usage:
        return true;
    case NativeCommand::model:
        return claude || shown->isCodexLive();
    case NativeCommand::context:
    case NativeCommand::resume:
        return claude && !shown->isCodexLive();
    }
    return false;
}

// Does not check hasNative itself; choose and routeSlashCommand do so before calling. A live Codex
// conversation picks its model in the daily controls, so no card is set for it.
void ConversationPanel::openNative(NativeCommand command)
{
    const auto shown = agent();
    if (command == NativeCommand::model && shown && shown->isCodexLive()) {
        openDailyControls(QStringLiteral("Model"));
        return;
    }
    update([&](ViewState& state) { state.nativeSheet = command; });
}

void ConversationPanel::openDailyControls(const QString& tab)
{
    update([&](ViewState& state) {
        state.dailyTab = tab;
        state.dailyControls = true;
    });
}

// Ends in one of three ways: a card opens, the draft waits for an argument, or the command is
// submitted at once. The earlier dismissal and the row index are reset first, so neither carries
// over to the next list.
void ConversationPanel::choose(const AgentCommand& command)
{
    if (!m_hub.selectedID()) {
        return;
    }
    update([](ViewState& state) {
        state.dismissedCommand.reset();
        state.commandIndex = 0;
    });
    const bool builtIn = command.source.type() == AgentCommand::Source::Case::builtIn;
    // A command that is not built in is reported as "custom", so its own name stays out of the
    // analytics.
    Analytics::capture(QStringLiteral("command_used"),
                       {{QStringLiteral("agent"), providerOf(agent())},
                        {QStringLiteral("command"), builtIn ? command.name : QStringLiteral("custom")}});
    const auto native = command.kind.nativeCommand();
    if (native && hasNative(*native)) {
        // The card replaces the typed text; left in place, the draft would still hold the
        // half-typed command behind it.
        setDraft(QString());
        openNative(*native);
        return;
    }
    if (command.argumentHint && command.argumentHint->startsWith(QLatin1Char('<'))) {
        // The trailing space puts the cursor's text after the name and also closes the menu, since
        // commandMatches gives nothing for a draft with white space.
        setDraft(QLatin1Char('/') + command.name + QLatin1Char(' '));
        return;
    }
    const QString chosen = QLatin1Char('/') + command.name;
    // submitDraft takes its text from the draft store, so the command has to be stored before the
    // call. If submitting isn't possible now, it stays there as the draft.
    setDraft(chosen);
    // The list is answered: while the command stays the draft (its send under way, or failed and kept to
    // try again) no list stands over the window's status line. An edit brings it back.
    update([&chosen](ViewState& state) { state.dismissedCommand = chosen; });
    submitDraft();
}

QString ConversationPanel::pickedFilesKey(const QString& thread) { return PreferenceKeys::pickedFiles.key(thread); }

QStringList ConversationPanel::pickedFiles(const QString& thread)
{
    return SkelbrunePreferences::shared().value(pickedFilesKey(thread)).toStringList();
}

void ConversationPanel::attach(const QList<QUrl>& given)
{
    if (const auto shown = agent()) {
        attach(*shown, given);
    }
}

// Where the files go depends on `to`: a remote agent has its own sheet, a live Codex conversation
// keeps paths in the preferences, and any other agent gets entries in the view state. Storing
// follows `to`, while sheets open only if `to` is still selected.
void ConversationPanel::attach(const HerdrAgent& to, const QList<QUrl>& given)
{
    if (given.isEmpty()) {
        return;
    }
    const auto selected = agent();
    // The sheets that take files stand in the selected agent's window only.
    const bool isSelected = selected && selected->id() == to.id();
    const Attachments::Checked checked = Attachments::check(given);
    // A refusal does not end the call: the files that passed the check are still attached, and the
    // status line tells about the others.
    if (checked.refusal) {
        m_hub.sends().setStatus(to.id(), *checked.refusal);
    }
    const QList<QUrl>& urls = checked.accepted;
    if (urls.isEmpty()) {
        return;
    }
    const auto images = std::count_if(urls.begin(), urls.end(), [](const QUrl& url) {
        return imageExtensions.contains(QFileInfo(url.path()).suffix().toLower());
    });
    Analytics::capture(QStringLiteral("attachment_added"),
                       {{QStringLiteral("agent"), to.provider},
                        {QStringLiteral("images"), qint64(images)},
                        {QStringLiteral("files"), qint64(urls.size() - images)}});
    if (to.isRemote()) {
        if (isSelected) {
            update([](ViewState& state) { state.remoteFiles = true; });
        }
        return;
    }
    if (!to.isCodexLive()) {
        update([&](ViewState& state) {
            QList<QUrl>& list = state.attachments[m_hub.draftStore()->keyOf(to.id())];
            for (const QUrl& url : urls) {
                // Checked against the growing list, so a URL given twice in one batch is also
                // added once.
                if (!list.contains(url)) {
                    list.append(url);
                }
            }
        });
        return;
    }
    QStringList picked = pickedFiles(to.paneID);
    for (const QUrl& url : urls) {
        if (!picked.contains(url.toLocalFile())) {
            picked.append(url.toLocalFile());
        }
    }
    // Stored per thread as local paths, outside the view state, which is why submitDraft asks
    // pickedFiles about them separately.
    SkelbrunePreferences::shared().setValue(pickedFilesKey(to.paneID), picked);
    if (isSelected) {
        openDailyControls(QStringLiteral("Files"));
    }
}

void ConversationPanel::removeAttachment(const QUrl& url)
{
    const auto& selected = m_hub.selectedID();
    if (!selected) {
        return;
    }
    update([&](ViewState& state) {
        // Looked up with find, because operator[] would create an empty entry for an agent without
        // attachments.
        auto found = state.attachments.find(m_hub.draftStore()->keyOf(*selected));
        if (found != state.attachments.end()) {
            found->removeAll(url);
        }
    });
}

QList<QUrl> ConversationPanel::attachments() const
{
    const auto& selected = m_hub.selectedID();
    return selected ? m_state.attachments.value(m_hub.draftStore()->keyOf(*selected)) : QList<QUrl>();
}

void ConversationPanel::submitDraft()
{
    if (!canSubmit()) {
        return;
    }
    // canSubmit is true only with a selected agent, so agent() has a value here. The copy keeps
    // the rest of the method on the same agent even if a publish below changes the selection.
    const HerdrAgent shown = *agent();
    const QString id = shown.id();
    const QString filesKey = m_hub.draftStore()->keyOf(id);
    const QList<QUrl> files = m_state.attachments.value(filesKey);
    Analytics::capture(QStringLiteral("message_sent"),
                       {{QStringLiteral("agent"), shown.provider}, {QStringLiteral("attachments"), qint64(files.size())}});
    // The file references become part of the draft because the senders below are not given the
    // list. "Fix this" with two files turns into "Fix this", a blank line and the references. The
    // attachments are then removed, so a second submit of the same draft does not add them again.
    if (!files.isEmpty()) {
        const QString line = m_hub.draftStore()->draft(id).trimmed();
        m_hub.draftStore()->setDraft(id, line + (line.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                                             Attachments::reference(files));
        update([&](ViewState& state) { state.attachments.remove(filesKey); });
    }
    const QString text = m_hub.draftStore()->draft(id).trimmed();
    // With references added, "/name" is followed by white space and counts as a command with
    // arguments, so no card opens for it.
    if (text.startsWith(QLatin1Char('/')) && !routeSlashCommand(shown, text)) {
        return;
    }
    if (shown.isExternal()) {
        m_hub.sendExternalPrompt(shown);
    } else if (shown.isCodexLive() && !pickedFiles(shown.paneID).isEmpty()) {
        // Nothing is sent in this case: the Files tab opens and the draft stays.
        openDailyControls(QStringLiteral("Files"));
    } else {
        m_actions.sendPrompt(m_hub);
    }
}

// Expects trimmed text that starts with a slash. For "/model opus", `end` is 6, the name is
// "model" and 6 < 11 means there are arguments; for "/usage", `end` equals the size and there are
// none. Only a command without arguments can open a card or a screen.
bool ConversationPanel::routeSlashCommand(const HerdrAgent& shown, const QString& text)
{
    const qsizetype end = std::find_if(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }) - text.begin();
    const QString name = text.mid(1, end - 1);
    const bool hasArguments = end < text.size();
    bool opensScreen = false;
    if (!hasArguments) {
        const QList<AgentCommand> known = commands();
        const auto found =
            std::find_if(known.begin(), known.end(), [&](const AgentCommand& command) { return command.name == name; });
        if (found != known.end()) {
            const auto native = found->kind.nativeCommand();
            if (native && hasNative(*native)) {
                m_hub.draftStore()->setDraft(shown.id(), QString());
                openNative(*native);
                return false;
            }
            opensScreen = found->kind.type() != AgentCommand::Kind::Case::runs;
        }
    }
    // A live Codex conversation never goes on to the ordinary send: the command is either typed
    // into its terminal or answered with a status line, and both return false.
    if (shown.isCodexLive()) {
        const auto terminal = m_actions.codexTerminal(m_hub, shown);
        // The same condition under which canSend lets an outside agent be written to.
        if (terminal && terminal->isExternal() && !terminal->herdrOwned) {
            // The draft becomes what is typed, so that its delivery clears it.
            m_hub.draftStore()->setDraft(shown.id(), text);
            m_hub.sendExternal(text, *terminal, shown.id());
            if (opensScreen) {
                showScreen(name, *terminal);
            }
        } else {
            m_hub.sends().setSendStatus(shown.id(), QStringLiteral("Codex runs /") + name +
                                                    QStringLiteral(" in its terminal, which Skelbrune can't type "
                                                                   "into for this conversation."));
        }
        return false;
    }
    if (opensScreen) {
        showScreen(name, shown);
    }
    return true;
}

void ConversationPanel::installPasteMonitor(QWidget* host)
{
    // A second call is ignored, even for another host, until removePasteMonitor has run.
    if (m_pasteMonitor) {
        return;
    }
    m_pasteMonitor = new PasteMonitor(host, [this] { return pasteFromClipboard(); }, this);
}

void ConversationPanel::removePasteMonitor()
{
    delete m_pasteMonitor;
    m_pasteMonitor = nullptr;
}

// The result tells whether the clipboard held something to attach, not whether it was accepted: it
// is true even if attach refuses every file.
bool ConversationPanel::pasteFromClipboard()
{
    const QList<QUrl> urls = Attachments::fromClipboard();
    if (urls.isEmpty()) {
        return false;
    }
    attach(urls);
    return true;
}
