/*
 * Shows this computer and the saved SSH machines, and runs Herdr's commands on them. What the list
 * shows comes from the model's Herdr client: the model's change signal leads to refresh, which
 * updates rows in place or rebuilds them when the ids differ. Adding and reconnecting go through a
 * terminal; pausing, resuming and removing run through a coroutine that may outlive the page.
 * Results land in one notice line. Removal first asks through a sheet, whose machine is held apart
 * from the rows. The constructor builds the widgets before its first refresh, which writes to
 * them.
 */
#include "pages/MachinesPage.h"

#include "hub/HerdrClient.h"
#include "model/SavedMachineList.h"
#include "ui/DisclosureHeader.h"
#include "pages/MachineRemovalDialog.h"
#include "pages/PageKit.h"
#include "pages/PagesTheme.h"
#include "platform/LocalHostName.h"
#include "platform/TextBlanks.h"
#include "platform/UrlOpener.h"
#include "services/SkelbruneModel.h"
#include "ui/AgentOverlaySurface.h"
#include "ui/CapsuleBadge.h"
#include "ui/CircleIconButton.h"
#include "ui/DestructiveMenuStyle.h"
#include "ui/LineField.h"
#include "ui/OverlayPalette.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelBloom.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTitle.h"
#include "ui/SheetLayer.h"
#include "ui/SymbolMark.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {


const QString notInstalledForSetup = QStringLiteral("Herdr isn't installed, so machines can't be set up yet.");
const QString notInstalled = QStringLiteral("Herdr isn't installed.");

// The explanation's inline code (between backticks) in the monospaced face; the texts are the app's own.
QString withCode(const QString& text)
{
    // Backticks must come in pairs: splitting on them leaves plain text at even positions and code
    // at odd ones. A text with one pair gives parts 0, 1 and 2, and part 1 gets the monospaced
    // span. Each part is escaped before the tags go round it.
    const QStringList parts = text.split(QLatin1Char('`'));
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString escaped = parts.at(i).toHtmlEscaped();
        html += i % 2 == 1 ? QStringLiteral("<span style=\"font-family:'%1'\">%2</span>")
                                 .arg(QString::fromLatin1(Theme::faces.monospaced), escaped)
                           : escaped;
    }
    return html;
}

QIcon symbolIcon(const QString& name, double fontSize, const QColor& color)
{
    // Drawn at two pixels per unit so the icon stays sharp on dense screens: a side of 17.2
    // becomes 18 units, painted into 36 by 36 pixels. The painter still works in units, because
    // the ratio is set before it starts.
    const int side = int(std::ceil(Symbols::side(fontSize)));
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbols::draw(painter, name, QRectF(0, 0, side, side), color);
    return QIcon(pixmap);
}

// The face of a saved machine's actions menu: "ellipsis.circle", borderless, without an indicator.
QToolButton* actionsButton()
{
    auto* button = new QToolButton;
    button->setIcon(
        symbolIcon(QStringLiteral("ellipsis.circle"), PagesTheme::machines.symbolSize, PagesTheme::page.secondary.color()));
    const int side = int(std::ceil(Symbols::side(PagesTheme::machines.symbolSize)));
    button->setIconSize(QSize(side, side));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                         " QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Holds a menu's place, unseen, on the row that has none, so that every row's agent count and state
// stand in one column.
QWidget* menuPlace()
{
    // Made by the same function as the real buttons, so it takes the same width. Layouts skip
    // hidden widgets unless their size policy retains the size, so without the policy the first
    // row's columns would shift.
    QToolButton* place = actionsButton();
    QSizePolicy policy = place->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    place->setSizePolicy(policy);
    place->hide();
    return place;
}

const char* const explanation[] = {
    "1. You need SSH access to the machine, ideally with a key (as for `ssh user@host`).",
    "2. Add sets up Herdr there and saves the machine. It runs in Terminal so you can approve the host and sign in.",
    "3. Skelbrune then connects in the background. Agents running there appear in your list with the machine's "
    "name; open and reply as usual, or start new ones with Start an agent here.",
    "4. Install and sign in to Claude Code or Codex on that machine too; agents use its accounts and files.",
};

} // namespace

MachinesPage::MachinesPage(SkelbruneModel& model, double width, std::function<void()> close, QString feedbackURL,
                           QWidget* parent)
    : QWidget(parent), m_model(model), m_close(std::move(close)), m_feedbackURL(std::move(feedbackURL)),
      m_hostName(platform::LocalHostName::hostName())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    const auto [surface, content, column] = PageKit::shell(*this);
    column->addWidget(makeHeader());
    column->addWidget(makeAddForm());
    column->addWidget(makeNotice());
    m_listError = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.orange.color(), TextLabel::Lines::wrapped);
    m_listError->hide();
    column->addWidget(m_listError);

    auto* scrolled = new QWidget;
    auto* blocks = new QVBoxLayout(scrolled);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);
    auto* list = PageKit::roundedBox();
    m_list = new QVBoxLayout(list);
    const int inset = int(PagesTheme::machines.listInset);
    m_list->setContentsMargins(inset, inset, inset, inset);
    m_list->setSpacing(0);
    // Stays the first item of the list for the page's life: rebuildRows clears from index 1 on. An
    // unseen button holds the menu's place.
    m_local = new MachineRow(localRow(), menuPlace());
    m_list->addWidget(m_local);
    blocks->addWidget(list);
    blocks->addSpacing(int(PagesTheme::machines.cardGap));
    blocks->addWidget(makePhoneCard());
    blocks->addSpacing(int(PagesTheme::machines.cardGap));
    blocks->addWidget(makeExplanation());
    blocks->addStretch(1);
    auto* scroll = new PanelScrollArea;
    scroll->setContent(scrolled);
    column->addWidget(scroll, 1);
    surface->setContent(content);
    m_sheets = new SheetLayer(this);
    // A sheet cancelled by the layer itself must clear the page's removal state just as Cancel
    // does.
    connect(m_sheets, &SheetLayer::cancelled, this, &MachinesPage::dismissRemoval);

    m_bloom = new PanelBloom(*surface, m_model.isPanelVisible());
    connect(&m_model, &SkelbruneModel::isPanelVisibleChanged, this, [this] { m_bloom->setShown(m_model.isPanelVisible()); });
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &MachinesPage::refresh);
    // The host name taken in the initialiser list stands in the first row until this answer
    // arrives. The call comes after the widgets are built, since refresh writes to them however
    // soon the answer comes.
    platform::LocalHostName::readPretty(this, [this](const QString& name) {
        m_hostName = name;
        refresh();
    });
    // The given width is the pane's, as on every other tab; the surface's margin lies outside it.
    AgentOverlaySurface::sizePage(*this, width, PagesTheme::machines.height);
    refresh();
}

MachinesPage::~MachinesPage() = default;

// ---- Rules ----

bool MachinesPage::validAddress(const QString& address)
{
    // The rule saved records are read with: an address Herdr would save but the list then refuses is
    // never offered.
    return SavedMachineList::usableTarget(TextBlanks::trimmed(address).toString());
}

QString MachinesPage::subtitle(int savedMachines)
{
    return savedMachines == 0 ? QStringLiteral("Agents run on this computer")
                              : QStringLiteral("This computer + ") + QString::number(savedMachines) + QStringLiteral(" over SSH");
}

MachinesPage::MachineState MachinesPage::state(const HerdrMachine& machine, const QSet<QString>& connected)
{
    // Paused wins over connected: a machine that is switched off reads as paused even while its id
    // is still among the connected ones.
    if (!machine.enabled) {
        return MachineState::paused;
    }
    return connected.contains(machine.id) ? MachineState::online : MachineState::offline;
}

QStringList MachinesPage::addCommand(const QString& address, const QString& label)
{
    // Each word stays a separate argument, so spaces in a name need no quoting here. The name
    // "Build box" gives --label and Build box as two words, "-v" gives the single word --label=-v,
    // and a blank name adds nothing.
    QStringList words{QStringLiteral("machine"), QStringLiteral("add"), TextBlanks::trimmed(address).toString()};
    const QString name = label.trimmed();
    if (name.startsWith(QLatin1Char('-'))) {
        // Glued, so that a label such as "-v" stays a value.
        words << QStringLiteral("--label=") + name;
    } else if (!name.isEmpty()) {
        words << QStringLiteral("--label") << name;
    }
    return words;
}

bool MachinesPage::safeID(const HerdrMachine& machine)
{
    // The id is passed as a word of a Herdr command, where a leading dash could be read as an
    // option and an empty word would name no machine.
    return !machine.id.isEmpty() && !machine.id.startsWith(QLatin1Char('-'));
}

// ---- Actions ----

void MachinesPage::add()
{
    const QString address = TextBlanks::trimmed(m_address->text()).toString();
    const QString name = m_label->text().trimmed();
    terminal(addCommand(address, name), QStringLiteral("Finish setting up ") + (name.isEmpty() ? address : name) +
                                            QStringLiteral(" in Terminal. It appears here once Herdr has saved it."));
    setAdding(false);
    m_address->clear();
    m_label->clear();
}

void MachinesPage::terminal(const QStringList& command, const QString& notice)
{
    // Only tells whether Herdr is there; the path isn't used, as the model is given just the
    // command's words.
    const std::optional<QString> program = m_model.herdr().resolveExecutable();
    if (!program) {
        setNotice(notInstalledForSetup);
        return;
    }
    // Nothing was started when no terminal opened: the page says why, not what would follow.
    const Status opened = m_model.openHerdrInTerminal(command);
    setNotice(opened ? notice : opened.error());
}

void MachinesPage::change(SavedMachines::Change what, const HerdrMachine& machine, const QString& done)
{
    if (!m_model.herdr().resolveExecutable()) {
        setNotice(notInstalled);
        return;
    }
    // Doesn't wait: QCoro starts the task at once and lets it run to its end though the returned
    // object is dropped. The page is handed over as a QPointer, which turns null if the page goes
    // first.
    awaitChange(this, m_model.herdr().savedMachines()->changeMachine(what, machine.id), done);
}

// The parameters are taken by value because they must last in the coroutine's frame across the
// wait, after change and its arguments are gone.
QCoro::Task<> MachinesPage::awaitChange(QPointer<MachinesPage> self, QCoro::Task<Status> pending, QString done)
{
    const Status outcome = co_await std::move(pending);
    // The page may have gone meanwhile; the command has still run.
    if (!self) {
        co_return;
    }
    self->setNotice(outcome ? done : QStringLiteral("Couldn't change that: ") + outcome.error());
    // Sent for failures as well as successes, after the notice is set, so a listener can read the
    // outcome from it. When the page is gone it isn't sent.
    emit self->commandFinished();
}

void MachinesPage::startAgent(const HerdrMachine& machine)
{
    SkelbruneModel& model = m_model;  // showing another tab ends this page
    // The machine's id is handed to the model before the tab is switched. From the switch on only
    // the local model is used, as the page's members may be gone.
    model.setNewSessionMachineID(machine.id);
    model.setShowingUsage(false);
    if (model.onShowPanel) {
        model.onShowPanel(PanelTab::agents);
    }
    model.setShowingNewSession(true);
}

void MachinesPage::reconnect(const HerdrMachine& machine)
{
    // The menu greys its item out for such ids; the check is repeated where the id goes into a
    // command.
    if (!safeID(machine)) {
        return;
    }
    terminal({QStringLiteral("machine"), QStringLiteral("reconnect"), machine.id},
             QStringLiteral("Signing in to ") + machine.label + QStringLiteral(" in Terminal."));
}

void MachinesPage::pauseOrResume(const HerdrMachine& machine)
{
    if (!safeID(machine)) {
        return;
    }
    // Follows the state in the machine record it was given; the notice is worded beforehand but
    // shown only if the command succeeds.
    if (machine.enabled) {
        change(SavedMachines::Change::pause, machine, QStringLiteral("Paused ") + machine.label + QLatin1Char('.'));
    } else {
        change(SavedMachines::Change::resume, machine, QStringLiteral("Resumed ") + machine.label + QLatin1Char('.'));
    }
}

void MachinesPage::askToRemove(const HerdrMachine& machine)
{
    if (!safeID(machine)) {
        return;
    }
    // A copy, because a refresh may rebuild the rows while the question is open; the answer then
    // still concerns the machine that was asked about.
    m_removing = machine;
    const QString title = QStringLiteral("Remove ") + TextLabel::outsideLine(machine.label) + QLatin1Char('?');
    m_dialog = new MachineRemovalDialog(title, [this] { confirmRemoval(); }, [this] { dismissRemoval(); });
    m_sheets->present(m_dialog);
}

void MachinesPage::confirmRemoval()
{
    if (m_removing && safeID(*m_removing)) {
        // change gets a reference into m_removing, so this must come before dismissRemoval empties
        // it. The sheet goes at once and the command's outcome appears later as a notice.
        change(SavedMachines::Change::remove, *m_removing,
               QStringLiteral("Removed ") + m_removing->label + QLatin1Char('.'));
    }
    dismissRemoval();
}

void MachinesPage::dismissRemoval()
{
    // Reached from Cancel, Escape, the sheet layer and after a confirmed removal. The dialog
    // pointer guards the rest, so a call with no sheet up neither dismisses nor moves the focus.
    // The focus returns to the page so that Escape reaches it again.
    m_removing.reset();
    if (m_dialog) {
        m_sheets->dismiss();
        m_dialog = nullptr;
        setFocus();
    }
}

void MachinesPage::setAdding(bool adding, Motion motion)
{
    m_adding = adding;
    m_formMotion->setShown(adding, motion == Motion::animated);
    if (adding) {
        m_address->setFocus();
    }
}

void MachinesPage::setExplaining(bool explaining)
{
    m_explaining = explaining;
    m_explanation->setVisible(explaining);
    // The header's toggled signal calls this method, and this sets the header in turn. It ends
    // there, since setChecked with an unchanged value sends no signal; a call from code keeps the
    // two in step.
    m_disclosure->setChecked(explaining);
}

void MachinesPage::setNotice(const QString& notice)
{
    m_notice = notice;
    TextLabel::setSentence(*m_noticeText, notice);
    m_noticeRow->show();
}

// ---- Building ----

QWidget* MachinesPage::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    const int inset = int(PagesTheme::page.headerInset);
    row->setContentsMargins(inset, 0, inset, 0);
    m_title = new PanelTitle(QStringLiteral("Machines"), subtitle(0));
    row->addWidget(m_title, 1, Qt::AlignTop);
    m_addButton = new CircleIconButton(QStringLiteral("plus"), QStringLiteral("Add a machine"), [this] { setAdding(!m_adding, Motion::animated); });
    m_closeButton = new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close machines"), [this] { m_close(); });
    row->addWidget(m_addButton, 0, Qt::AlignTop);
    row->addWidget(m_closeButton, 0, Qt::AlignTop);
    return header;
}

QWidget* MachinesPage::makeAddForm()
{
    m_form = PageKit::roundedBox();
    auto* column = new QVBoxLayout(m_form);
    const int padding = int(PagesTheme::machines.formPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(PagesTheme::machines.formSpacing));
    m_address = new LineField(PagesTheme::field, OverlayStyle::metadata(),
                              QStringLiteral("SSH address, e.g. dev@192.0.2.10 or an ~/.ssh/config alias"));
    m_label = new LineField(PagesTheme::field, OverlayStyle::metadata(), QStringLiteral("Name (optional)"));
    column->addWidget(m_address);
    column->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->addWidget(TextLabel::plain(QStringLiteral("Opens Terminal to finish setup."), OverlayStyle::caption(), PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped),
                   1);
    m_cancelAdd = PageKit::button(QStringLiteral("Cancel"), OverlayStyle::metadata());
    m_setUp = PageKit::button(QStringLiteral("Set up in Terminal"), OverlayStyle::metadata(), true);
    row->addWidget(m_cancelAdd);
    row->addWidget(m_setUp);
    column->addLayout(row);
    connect(m_address, &LineField::textChanged, this, &MachinesPage::refreshForm);
    connect(m_cancelAdd, &QPushButton::clicked, this, [this] { setAdding(false); });
    connect(m_setUp, &QPushButton::clicked, this, [this] {
        // Tested again here, so add only runs with an address the saved list would accept.
        if (validAddress(m_address->text())) {
            add();
        }
    });
    m_form->hide();
    // Takes over showing and hiding the form, which starts hidden; setAdding goes through it with
    // or without motion.
    m_formMotion = new PageKit::FadeSlide(*m_form);
    refreshForm();
    return m_form;
}

// Runs on each edit of the address and once while the form is built, so the button matches the
// field from the start.
void MachinesPage::refreshForm() { m_setUp->setEnabled(validAddress(m_address->text())); }

QWidget* MachinesPage::makeNotice()
{
    m_noticeRow = new QWidget;
    auto* row = new QHBoxLayout(m_noticeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(PagesTheme::machines.dotSpacing));
    row->addWidget(new SymbolMark(QStringLiteral("terminal"), PagesTheme::page.secondary.color(), Theme::typography.caption.pixelSize),
                   0, Qt::AlignTop);
    m_noticeText = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped);
    row->addWidget(m_noticeText, 1);
    m_noticeRow->hide();
    return m_noticeRow;
}

QWidget* MachinesPage::makePhoneCard()
{
    auto* card = PageKit::roundedBox();
    auto* column = new QVBoxLayout(card);
    const int inset = int(PagesTheme::machines.listInset);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(PagesTheme::machines.phoneSpacing));

    auto* phone = new QWidget;
    phone->setMinimumHeight(int(PagesTheme::machines.row.height));
    auto* row = new QHBoxLayout(phone);
    row->setContentsMargins(int(PagesTheme::machines.row.paddingX), 0, int(PagesTheme::machines.row.paddingX), 0);
    row->setSpacing(int(PagesTheme::machines.rowSpacing));
    auto* symbol = new SymbolMark(QStringLiteral("iphone"), PagesTheme::page.secondary.color(), PagesTheme::machines.symbolSize);
    auto* symbolFrame = new QWidget;
    // As wide as the symbol column of a machine row, so the phone's texts line up with the names
    // in the list above.
    symbolFrame->setFixedWidth(int(PagesTheme::machines.symbolWidth));
    auto* frame = new QHBoxLayout(symbolFrame);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(symbol, 0, Qt::AlignCenter);
    row->addWidget(symbolFrame);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(int(PagesTheme::machines.nameSpacing));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(int(PagesTheme::machines.badgeSpacing));
    titleRow->addWidget(TextLabel::plain(QStringLiteral("Your phone"), OverlayStyle::label(), PagesTheme::page.text.color()));
    auto* badge = new CapsuleBadge(QStringLiteral("Coming soon"), PagesTheme::machines.badge);
    titleRow->addWidget(badge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(TextLabel::plain(QStringLiteral("Every agent in one list on your phone."), OverlayStyle::caption(),
                                    PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped));
    row->addLayout(texts, 1);
    // Without an address to send feedback to, there is no button and m_feedback isn't set.
    if (!m_feedbackURL.isEmpty()) {
        m_feedback = PageKit::button(QStringLiteral("I want this"), OverlayStyle::metadata());
        m_feedback->setToolTip(QStringLiteral("Opens X so you can tell us. Every message helps decide what's next."));
        connect(m_feedback, &QPushButton::clicked, this, [this] { platform::openUrl(QUrl(m_feedbackURL)); });
        row->addSpacing(int(PagesTheme::machines.minimumSpacer));
        row->addWidget(m_feedback);
    }
    column->addWidget(phone);

    // The way to go on meanwhile, so it reads at 4.5:1: the secondary colour, not the faint tertiary.
    QLabel* line = TextLabel::plain(
        QStringLiteral("Meanwhile, Claude agents can continue in the Claude app with Remote Control (/remote-control)."),
        OverlayStyle::caption(), PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped);
    line->setContentsMargins(int(PagesTheme::machines.phoneLineInsetX), 0, int(PagesTheme::machines.phoneLineInsetX),
                             int(PagesTheme::machines.phoneLineBottom));
    column->addWidget(line);
    return card;
}

QWidget* MachinesPage::makeExplanation()
{
    auto* group = new QWidget;
    auto* column = new QVBoxLayout(group);
    const int inset = int(PagesTheme::page.headerInset);
    column->setContentsMargins(inset, 0, inset, 0);
    column->setSpacing(int(PagesTheme::machines.explanationSpacing));
    m_disclosure = new DisclosureHeader(QStringLiteral("How remote machines work"), PagesTheme::machines.explanationTitle);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_explanation = new QWidget;
    auto* lines = new QVBoxLayout(m_explanation);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(int(PagesTheme::machines.explanationSpacing));
    for (const char* text : explanation) {
        QLabel* label = TextLabel::plain({}, OverlayStyle::caption(), PagesTheme::page.secondary.color(), TextLabel::Lines::wrapped);
        // withCode returns HTML, so the plain label is switched to rich text. That suits these
        // fixed texts; names and details from outside must stay plain, or their tags would be
        // interpreted.
        label->setTextFormat(Qt::RichText);
        label->setText(withCode(QString::fromUtf8(text)));
        lines->addWidget(label);
    }
    column->addWidget(m_explanation);
    m_explanation->hide();
    connect(m_disclosure, &QAbstractButton::toggled, this, &MachinesPage::setExplaining);
    return group;
}

QMenu* MachinesPage::makeMenu(const HerdrMachine& machine)
{
    // Owned by the page, not by the button that shows it, so rebuildRows has to delete it.
    auto* menu = new QMenu(this);
    OverlayPalette::apply(*menu);
    // Only the id goes into the items. A record held there would go stale: after a pause, the same
    // item has to resume.
    const QString id = machine.id;
    // Each item acts on the machine as the page knows it when the item is chosen.
    const auto act = [this, id](void (MachinesPage::*action)(const HerdrMachine&)) {
        return [this, id, action] {
            // An id no longer in the list matches nothing, and the choice then has no effect.
            for (const SavedRow& saved : m_saved) {
                if (saved.machine.id == id) {
                    // Copied because an action can lead to a refresh that replaces or frees the
                    // row this record sits in.
                    const HerdrMachine machine = saved.machine;
                    (this->*action)(machine);
                    return;
                }
            }
        };
    };
    // updateMenu finds these by position: 0 start, 1 reconnect, 2 pause or resume, 3 the
    // separator, 4 remove. Keep the two in step when adding or moving an item.
    menu->addAction(QStringLiteral("Start an agent here"), this, act(&MachinesPage::startAgent));
    menu->addAction(QStringLiteral("Reconnect\u2026"), this, act(&MachinesPage::reconnect));
    menu->addAction(QStringLiteral("Pause"), this, act(&MachinesPage::pauseOrResume));
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove\u2026"), this, act(&MachinesPage::askToRemove));
    DestructiveMenuStyle::mark(*menu, *remove);
    return menu;
}

void MachinesPage::updateMenu(QMenu& menu, const HerdrMachine& machine) const
{
    const QList<QAction*> items = menu.actions();
    const bool safe = safeID(machine);
    // Starting an agent needs a live connection, whereas the other items need only an id that can
    // go into a command.
    items.at(0)->setEnabled(state(machine, m_model.herdr().connectedMachines()) == MachineState::online);
    items.at(1)->setEnabled(safe);
    items.at(2)->setText(machine.enabled ? QStringLiteral("Pause") : QStringLiteral("Resume"));
    items.at(2)->setEnabled(safe);
    items.at(4)->setEnabled(safe);
}

// ---- Following the hub ----

MachineRowData MachinesPage::localRow() const
{
    const QList<HerdrAgent> primary = m_model.herdr().inventory().primary;
    const auto agents = std::count_if(primary.cbegin(), primary.cend(), [](const HerdrAgent& agent) { return !agent.machine; });
    return {QStringLiteral("laptopcomputer"),
            QStringLiteral("This computer"),
            m_hostName.isEmpty() ? QStringLiteral("Local") : m_hostName,
            QStringLiteral("Online"),
            PagesTheme::machines.online,
            int(agents),
            false};
}

MachineRowData MachinesPage::savedRow(const HerdrMachine& machine) const
{
    const HerdrClient& hub = m_model.herdr();
    const QHash<QString, QString>& errors = hub.savedMachines()->machineErrors();
    const QList<HerdrAgent> all = hub.inventory().all;
    // Matched by id rather than label, so machines with the same label keep separate counts.
    const auto agents = std::count_if(all.cbegin(), all.cend(), [&](const HerdrAgent& agent) {
        return agent.machine && agent.machine->id == machine.id;
    });
    // A paused machine shows its address even if an error is stored for it; only an enabled one
    // shows the error, in orange.
    const bool error = machine.enabled && errors.contains(machine.id);
    MachineRowData row{QStringLiteral("server.rack"), machine.label, error ? errors.value(machine.id) : machine.target,
                       {}, {}, int(agents), error};
    switch (state(machine, hub.connectedMachines())) {
    case MachineState::paused:
        row.state = QStringLiteral("Paused");
        row.color = PagesTheme::machines.paused;
        break;
    case MachineState::online:
        row.state = QStringLiteral("Online");
        row.color = PagesTheme::machines.online;
        break;
    case MachineState::offline:
        row.state = QStringLiteral("Offline");
        row.color = PagesTheme::machines.offline;
        break;
    }
    return row;
}

void MachinesPage::refresh()
{
    const SavedMachines& saved = *m_model.herdr().savedMachines();
    m_title->setSubtitle(subtitle(int(saved.machines().size())));
    const std::optional<QString>& listError = saved.machineListError();
    TextLabel::setSentence(*m_listError, listError.value_or(QString()));
    m_listError->setVisible(listError.has_value());
    m_local->setData(localRow());

    const QList<HerdrMachine>& machines = saved.machines();
    bool sameIDs = qsizetype(m_saved.size()) == machines.size();
    for (qsizetype i = 0; sameIDs && i < machines.size(); ++i) {
        // Ids are compared in order. Going from a, b to b, a or to a, b, c rebuilds the rows; a
        // new label, error or state under the same ids only updates them in place.
        sameIDs = m_saved[size_t(i)].machine.id == machines.at(i).id;
    }
    if (!sameIDs) {
        rebuildRows();
        return;
    }
    for (qsizetype i = 0; i < machines.size(); ++i) {
        SavedRow& row = m_saved[size_t(i)];
        row.machine = machines.at(i);
        row.row->setData(savedRow(row.machine));
        updateMenu(*row.menu, row.machine);
    }
}

// Rows are made again only when the list of ids changes, so an open menu survives a poll.
void MachinesPage::rebuildRows()
{
    // Takes index 1 again and again, as the items behind it move up; index 0 is this computer's
    // row. Deleting a row deletes its actions button with it, but not the menu, which setMenu
    // doesn't hand over.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(1);
        delete item->widget();
        delete item;
    }
    for (SavedRow& saved : m_saved) {
        // Deferred, because the rebuild may have been set off from within one of these menus' own
        // items.
        saved.menu->deleteLater();
    }
    m_saved.clear();
    for (const HerdrMachine& machine : m_model.herdr().savedMachines()->machines()) {
        QMenu* menu = makeMenu(machine);
        QToolButton* button = actionsButton();
        button->setMenu(menu);
        TextLabel::setAccessibleName(*button, QStringLiteral("Actions for ") + TextLabel::outsideLine(machine.label));
        auto* row = new MachineRow(savedRow(machine), button);
        m_list->addWidget(new PageKit::InsetDivider(PagesTheme::machines.dividerInset));
        m_list->addWidget(row);
        // A new menu reads Pause with its items enabled until this sets them to the machine's
        // state.
        updateMenu(*menu, machine);
        m_saved.push_back({machine, row, menu});
    }
}

QList<MachineRowData> MachinesPage::rows() const
{
    QList<MachineRowData> list{m_local->data()};
    for (const SavedRow& saved : m_saved) {
        list.append(saved.row->data());
    }
    return list;
}

QMenu* MachinesPage::menu(const QString& id) const
{
    // The menu found lasts until the next rebuild; an unknown id gives null.
    for (const SavedRow& saved : m_saved) {
        if (saved.machine.id == id) {
            return saved.menu;
        }
    }
    return nullptr;
}

// ---- Events ----

void MachinesPage::keyPressEvent(QKeyEvent* event)
{
    // The removal dialog takes Escape for itself while it has the focus; when the key reaches the
    // page, it closes it.
    if (event->key() == Qt::Key_Escape) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MachinesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only a
    // show by the app itself asks for the saved machines to be refreshed.
    if (!event->spontaneous()) {
        m_model.herdr().savedMachines()->refreshMachines();
    }
}
