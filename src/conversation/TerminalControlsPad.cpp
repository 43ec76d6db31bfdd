#include "conversation/TerminalControlsPad.h"

#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "conversation/TerminalRows.h"
#include "hub/HerdrClient.h"
#include "model/PromptMark.h"
#include "platform/OutsideText.h"
#include "ui/DisclosureHeader.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/TextLabel.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The excerpt's end of the screen: a whole screen of a wide terminal fits, and laying out a wrapped line of
// this length at each change stays within a frame.
constexpr qsizetype screenLimit = 16 * 1024;

// A row's height whether or not it shows: its tallest widget's.
int keyRowHeight(const QLayout& row)
{
    int height = 0;
    for (int i = 0; i < row.count(); ++i) {
        if (const QWidget* widget = row.itemAt(i)->widget()) {
            height = std::max(height, widget->sizeHint().height());
        }
    }
    return height;
}

} // namespace

const QList<QList<TerminalControlsPad::Key>>& TerminalControlsPad::keyRows()
{
    static const QList<QList<Key>> rows{
        {{QStringLiteral("\u2191"), QStringLiteral("up")},
         {QStringLiteral("\u2193"), QStringLiteral("down")},
         {QStringLiteral("Select \u00B7 Enter"), QStringLiteral("enter")},
         {QStringLiteral("Cancel \u00B7 Esc"), QStringLiteral("esc")}},
        {{QStringLiteral("\u2190"), QStringLiteral("left")},
         {QStringLiteral("\u2192"), QStringLiteral("right")},
         {QStringLiteral("Tab"), QStringLiteral("tab")},
         {QStringLiteral("Space"), QStringLiteral("space")},
         {QStringLiteral("\u232B"), QStringLiteral("backspace")},
         {QStringLiteral("Interrupt"), QStringLiteral("ctrl+c")}},
    };
    return rows;
}

TerminalControlsPad::TerminalControlsPad(ConversationPanel& panel, QWidget* parent) : QWidget(parent), m_panel(panel)
{
    build();
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        using S = ConversationSnapshot;
        if (!samePart(now, before, &S::agent, &S::permissionRequests, [](const S& s) { return s.facts.sendingIDs; },
                      [](const S& s) { return std::pair(s.view.raw, s.view.padFold); },
                      [](const S& s) { return s.facts.visibleOutput; },
                      [](const S& s) { return s.facts.agentConnected; }, [](const S& s) { return s.view.terminalText; })) {
            refresh();
        }
    });
    refresh();
}

void TerminalControlsPad::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ConversationTheme::pad.spacing);
    m_disclosure = new DisclosureHeader(QStringLiteral("Terminal controls"), ConversationTheme::pad.disclosure, this);
    m_disclosure->setObjectName(QStringLiteral("padDisclosure"));
    m_disclosure->setFont(OverlayStyle::label());
    connect(m_disclosure, &QAbstractButton::toggled, this, [this](bool open) { setFolded(!open); });
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(ConversationTheme::pad.spacing);
    column->addWidget(m_body);

    m_excerpt = new TerminalRows(m_body);
    // Its rows stand on the pad's edge, as the keys do: a terminal's width of them has the pad's room.
    m_excerpt->document()->setDocumentMargin(0);
    // Selectable to copy from, never a place the keyboard lands in: no caret in a read-only screen.
    m_excerpt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_excerpt->setFocusPolicy(Qt::ClickFocus);
    m_excerpt->setFixedHeight(excerptHeight(excerptLines(ConversationTheme::pad.excerptHeight)));
    m_excerpt->verticalScrollBar()->setStyleSheet(PanelScrollArea::indicatorSheet());
    QPalette palette = m_excerpt->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, ConversationTheme::pad.text.color());
    m_excerpt->setPalette(palette);
    // Lower, it shows the screen's last lines, where the prompt is, from its question down.
    connect(m_excerpt->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TerminalControlsPad::holdPrompt);
    body->addWidget(m_excerpt);
    m_unknown = TextLabel::plain(QStringLiteral("The agent's screen is not known yet."), OverlayStyle::metadata(),
                                 ConversationTheme::pad.hint.color(), TextLabel::Lines::one, m_body);
    m_unknown->setObjectName(QStringLiteral("unknownScreen"));
    body->addWidget(m_unknown);

    for (const QList<Key>& keys : keyRows()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ConversationTheme::pad.keySpacing);
        for (const Key& key : keys) {
            auto* button = new OverlayTextButton(key.label, [this, name = key.name] {
                m_panel.hub().sendTerminalKey(name);
            }, m_body);
            m_keys.append(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        body->addLayout(row);
        m_rows.append(row);
    }

    auto* typing = new QHBoxLayout;
    typing->setSpacing(ConversationTheme::pad.keySpacing);
    m_field = new LineField(ConversationTheme::pad.field, OverlayStyle::body(),
                            QStringLiteral("Text or shortcut for this prompt"), m_body);
    connect(m_field, &LineField::textEdited, this, [this](const QString& typed) {
        m_panel.update([&typed](ConversationPanel::ViewState& state) { state.terminalText = typed; });
    });
    m_type = new OverlayTextButton(QStringLiteral("Type"), [this] {
        m_panel.hub().sendTerminalText(m_panel.state().terminalText);
    }, m_body);
    typing->addWidget(m_field, 1);
    typing->addWidget(m_type);
    body->addLayout(typing);
    m_rows.append(typing);

    m_hint = TextLabel::plain(QStringLiteral("Choose the option shown by the agent, then select it. Type inserts "
                                             "text without pressing Enter."),
                              OverlayStyle::metadata(), ConversationTheme::pad.hint.color(), TextLabel::Lines::wrapped,
                              m_body);
    body->addWidget(m_hint);
}

bool TerminalControlsPad::event(QEvent* event)
{
    // Sent once shown again, whether or not its window is on screen yet.
    if (event->type() == QEvent::ShowToParent && m_screenBehind) {
        showScreen();
    }
    // Whether its rows need the sideways indicator depends on its width.
    if (event->type() == QEvent::Resize && static_cast<QResizeEvent*>(event)->oldSize().width() != width()) {
        place();
        updateGeometry();
    }
    return QWidget::event(event);
}

void TerminalControlsPad::showScreen()
{
    // A screen can be megabytes and change every second: hidden by its window, the pad prepares none of it.
    m_screenBehind = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (m_screenBehind) {
        return;
    }
    // A terminal's news is at its end; laying out all of a long one would hold the window up.
    // Its blank last rows are left out: at the bottom, a short excerpt shows the screen's last lines that
    // hold text, where the agent's options are.
    const QString& visible = m_panel.snapshot().facts.visibleOutput;
    qsizetype last = visible.size();
    while (last > 0 && visible[last - 1].isSpace()) {
        --last;
    }
    const OutsideText::Tail end = OutsideText::tail(visible.left(last), screenLimit);
    if (!m_excerpt->setRows(OutsideText::selectableBlock(end.text), end.earlier)) {
        return;
    }
    QStringList rows;
    for (QTextBlock block = m_excerpt->document()->begin(); block.isValid(); block = block.next()) {
        rows << block.text();
    }
    m_prompt = prompt(rows);
    holdPrompt();
    // A row wider than the excerpt takes room for the sideways indicator below the rows.
    updateGeometry();
}

void TerminalControlsPad::refresh()
{
    showScreen();
    const ConversationSnapshot& now = m_panel.snapshot();
    const bool ready = now.facts.agentConnected && !(now.agent && now.facts.sendingIDs.contains(now.agent->id()));
    for (OverlayTextButton* key : m_keys) {
        key->setEnabled(ready);
    }
    const QString& typed = now.view.terminalText;
    if (m_field->text() != typed) {
        m_field->setText(typed);
    }
    m_type->setEnabled(ready && !typed.isEmpty());
    place();
}

QString TerminalControlsPad::pendingRequest(const ConversationSnapshot& now)
{
    return now.permissionRequests.isEmpty() ? QString() : now.permissionRequests.first().id;
}

bool TerminalControlsPad::shows(const ConversationSnapshot& now)
{
    const auto& agent = now.agent;
    const bool herdr = agent && !agent->isCodexLive() && !agent->isExternal();
    const bool attention = (agent && agent->agentState() == AgentState::blocked) || now.hookReview || now.startupAttention;
    return !now.view.compact && herdr && (now.view.raw || attention);
}

bool TerminalControlsPad::folded(const ConversationSnapshot& now)
{
    const QString pending = pendingRequest(now);
    const std::optional<PadFold>& fold = now.view.padFold;
    if (fold && fold->request == pending && fold->raw == now.view.raw) {
        return fold->folded;
    }
    // Beside a card it is folded, unless the user asked for the terminal controls.
    return !pending.isEmpty() && !now.view.raw;
}

bool TerminalControlsPad::showsTerminal(const ConversationSnapshot& now)
{
    return now.view.raw || (shows(now) && !folded(now));
}

void TerminalControlsPad::toggleTerminal(const ConversationSnapshot& now, ConversationViewState& state)
{
    if (showsTerminal(now)) {
        // Back to the conversation: a pad the window shows folds to its title, so the conversation has its
        // room. One the compact window hides opens as ever when the window is expanded to respond.
        state.raw = false;
        state.padFold = shows(now) ? std::optional(PadFold{pendingRequest(now), false, true}) : std::nullopt;
    } else {
        state.raw = true;
        state.padFold.reset();
    }
}

bool TerminalControlsPad::isFolded() const { return folded(m_panel.snapshot()); }

void TerminalControlsPad::setFolded(bool folded)
{
    const ConversationSnapshot& now = m_panel.snapshot();
    const PadFold fold{pendingRequest(now), now.view.raw, folded};
    m_panel.update([&fold](ConversationPanel::ViewState& state) { state.padFold = fold; });
}

// "Not known yet": the hub holds no visible text for the agent (before the first read, or while Herdr
// cannot be reached).
bool TerminalControlsPad::screenKnown() const { return !m_panel.snapshot().facts.visibleOutput.isEmpty(); }

int TerminalControlsPad::excerptHeight(int lines) const
{
    // A plain text view counts a row as in view only with a pixel to spare below it.
    return lines * m_excerpt->rowHeight() + 2 * int(m_excerpt->document()->documentMargin()) + 1
        + m_excerpt->sidewaysHeight(excerptWidth(lines));
}

int TerminalControlsPad::excerptLines(int height) const
{
    return std::max(0, (height - excerptHeight(0)) / m_excerpt->rowHeight());
}

int TerminalControlsPad::excerptWidth(int lines) const
{
    // Its rows' room: the pad's width, less the indicator of a screen taller than the excerpt.
    const int width = m_body->width() > 0 ? m_body->width() : m_hint->sizeHint().width();
    const bool scrolls = m_excerpt->document()->blockCount() > lines;
    return width - (scrolls ? Theme::scrollIndicator.width + Theme::scrollIndicator.gap : 0);
}

int TerminalControlsPad::screenRows() const { return screenKnown() ? m_excerpt->document()->blockCount() : 0; }

int TerminalControlsPad::naturalLines() const
{
    return std::min(excerptLines(ConversationTheme::pad.excerptHeight), screenRows());
}

namespace {

// Where a row's words begin, box edges and blanks aside; -1 for a row that holds none.
qsizetype wordsColumn(const QString& row)
{
    const QStringView words = PromptMark::words(row);
    return words.isEmpty() ? -1 : words.data() - row.constData();
}

// An option of a numbered list: "2. No", "3) Later".
bool isOption(QStringView words)
{
    qsizetype digits = 0;
    while (digits < words.size() && words[digits].isDigit()) {
        ++digits;
    }
    return digits > 0 && digits < words.size() && (words[digits] == QLatin1Char('.') || words[digits] == QLatin1Char(')'));
}

// Whether the agent wrote more below the mark row `at`: rows other than its list's numbered options, their
// descriptions (indented past where the text after the mark begins) and one last line of hints. A prompt the
// user sent earlier has the agent's output below it.
bool outputBelow(const QStringList& rows, qsizetype at)
{
    const QStringView marked = *PromptMark::afterMark(PromptMark::words(rows[at]));
    const qsizetype text = marked.isEmpty() ? wordsColumn(rows[at]) + 1 : marked.data() - rows[at].constData();
    qsizetype last = rows.size() - 1;
    while (last > at && wordsColumn(rows[last]) < 0) {
        --last;
    }
    for (qsizetype below = at + 1; below < last; ++below) {
        const qsizetype column = wordsColumn(rows[below]);
        if (column >= 0 && column <= text && !isOption(PromptMark::words(rows[below]))) {
            return true;
        }
    }
    return false;
}

} // namespace

QPair<int, int> TerminalControlsPad::prompt(const QStringList& rows)
{
    const int last = int(rows.size()) - 1;
    for (qsizetype at = rows.size() - 1; at >= 0; --at) {
        if (!PromptMark::afterMark(PromptMark::words(rows[at]))) {
            continue;
        }
        if (outputBelow(rows, at)) {
            break;
        }
        for (qsizetype above = at - 1; above >= 0; --above) {
            if (PromptMark::words(rows[above]).endsWith(QLatin1Char('?'))) {
                return {int(above), int(at)};
            }
        }
        return {int(at), int(at)};
    }
    return {last, last};
}

QPair<int, int> TerminalControlsPad::promptRows() const
{
    // A question further up than the excerpt shows at its height is not the option's.
    const auto [question, selected] = m_prompt;
    return {selected - question < naturalLines() ? question : selected, selected};
}

void TerminalControlsPad::holdPrompt()
{
    // Only a question waiting on the user is held; else the screen's news, at its end, stays in view.
    const ConversationSnapshot& now = m_panel.snapshot();
    const bool asks = !pendingRequest(now).isEmpty() || (now.agent && now.agent->agentState() == AgentState::blocked);
    QScrollBar& bar = *m_excerpt->verticalScrollBar();
    bar.setValue(asks ? std::min(bar.maximum(), promptRows().first) : bar.maximum());
}

TerminalControlsPad::Fit TerminalControlsPad::fitIn(int ceiling) const
{
    Fit fit;
    fit.height = m_disclosure->sizeHint().height();
    if (isFolded()) {
        return fit;
    }
    const int spacing = ConversationTheme::pad.spacing;
    const int width = m_body->width() > 0 ? m_body->width() : m_hint->sizeHint().width();
    const int hint = m_hint->heightForWidth(width) + spacing;
    fit.height = floorHeight();
    int room = ceiling == QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : ceiling - fit.height;
    // Below its floor, in a window too short for its keys beside a card, the text row gives way, then the
    // second row of keys; the first row, with the arrows and Enter, only where nothing else is left to give.
    for (qsizetype i = m_rows.size() - 1; i >= 0 && room < 0; --i) {
        const int row = keyRowHeight(*m_rows[i]) + spacing;
        room += row;
        fit.height -= row;
        ++fit.hiddenRows;
    }
    room = std::max(0, room);
    const int rows = screenRows();
    if (rows > 0) {
        // No taller than the screen's rows: a short screen leaves its room to the rest of the window. A
        // ceiling above the pad's natural height is room nobody else can use (the conversation has gone for
        // want of a strip): the excerpt shows more of the screen in it rather than leave it blank.
        const int natural = naturalLines();
        int lines = natural;
        if (room != QWIDGETSIZE_MAX) {
            const int spare = std::max(0, room - (excerptHeight(natural) + spacing + hint));
            lines = std::min(excerptLines(excerptHeight(natural) + spare), rows);
            const int most = std::min(excerptLines(room - spacing), rows);
            lines = std::min(lines, most);
            // Room the hint lacks enough of goes to the excerpt too, rather than stay blank.
            const int used = lines >= 1 ? excerptHeight(lines) + spacing : 0;
            if (room - used < hint) {
                lines = most;
            }
        }
        // Fewer lines than the prompt's, from its question down to the option selected, would show an
        // option without its question, or another: the excerpt gives way whole.
        const auto [top, selected] = promptRows();
        if (lines < rows && lines < selected - top + 1) {
            lines = 0;
        }
        fit.lines = lines;
        if (lines >= 1) {
            fit.height += excerptHeight(lines) + spacing;
            if (room != QWIDGETSIZE_MAX) {
                room -= excerptHeight(lines) + spacing;
            }
        }
    }
    fit.hint = room == QWIDGETSIZE_MAX || room >= hint;
    if (fit.hint) {
        fit.height += hint;
    }
    return fit;
}

int TerminalControlsPad::floorHeight() const
{
    int height = m_disclosure->sizeHint().height();
    if (isFolded()) {
        return height;
    }
    const int spacing = ConversationTheme::pad.spacing;
    for (const QLayout* row : m_rows) {
        height += spacing + keyRowHeight(*row);
    }
    if (!screenKnown()) {
        height += spacing + m_unknown->sizeHint().height();
    }
    return height;
}

int TerminalControlsPad::naturalHeight() const { return fitIn(QWIDGETSIZE_MAX).height; }

int TerminalControlsPad::heightIn(int ceiling) const { return fitIn(ceiling).height; }

bool TerminalControlsPad::takesSpareRoom() const { return !isFolded() && screenRows() > naturalLines(); }

void TerminalControlsPad::setCeiling(int height)
{
    if (height != m_ceiling) {
        m_ceiling = height;
        place();
    }
}

void TerminalControlsPad::place()
{
    const bool folded = isFolded();
    {
        const QSignalBlocker quiet(m_disclosure);
        m_disclosure->setChecked(!folded);
    }
    m_body->setVisible(!folded);
    m_unknown->setVisible(!screenKnown());
    const Fit fit = fitIn(m_ceiling);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool shown = i < m_rows.size() - fit.hiddenRows;
        for (int item = 0; item < m_rows[i]->count(); ++item) {
            if (QWidget* widget = m_rows[i]->itemAt(item)->widget()) {
                widget->setVisible(shown);
            }
        }
    }
    m_excerpt->setVisible(fit.lines > 0);
    if (fit.lines > 0) {
        m_excerpt->setFixedHeight(excerptHeight(fit.lines));
        holdPrompt();
    }
    m_hint->setVisible(fit.hint);
}

QList<int> TerminalControlsPad::lastResortRows() const
{
    QList<int> rows;
    if (!isFolded()) {
        for (qsizetype i = m_rows.size() - 1; i >= 1; --i) {
            rows << keyRowHeight(*m_rows[i]) + ConversationTheme::pad.spacing;
        }
    }
    return rows;
}

int TerminalControlsPad::firstKeysRow() const
{
    return isFolded() || m_rows.isEmpty() ? 0 : keyRowHeight(*m_rows.first()) + ConversationTheme::pad.spacing;
}

int TerminalControlsPad::leastHeight() const
{
    if (isFolded()) {
        return floorHeight();
    }
    const int spacing = ConversationTheme::pad.spacing;
    int height = m_disclosure->sizeHint().height() + spacing + keyRowHeight(*m_rows.first());
    if (!screenKnown()) {
        height += spacing + m_unknown->sizeHint().height();
    }
    return height;
}
