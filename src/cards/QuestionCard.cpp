/*
 * Shows the questions of one request and gathers the answers by mouse, keyboard or typed text.
 * Choices live in `m_chosen` and typed text in `m_other`, both reached through `m_slot`; the
 * widgets only mirror them, and `refresh` brings them up to date after a change. `m_focused` and
 * `m_highlighted` name the question and option the keys act on, and `keepInView` scrolls the list
 * to them. A lone single-choice question is answered by the pick itself, while other requests
 * collect picks until Send. Keys are listened for only between `showEvent` and `hideEvent`.
 */
#include "cards/QuestionCard.h"

#include "cards/CappedScrollArea.h"
#include "ui/CapsuleButton.h"
#include "cards/CardTheme.h"
#include "cards/CommandCardSurface.h"
#include "cards/QuestionOption.h"
#include "platform/OutsideText.h"
#include "ui/CapsuleBadge.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTextButton.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Questions of the same text share their choices, as the answer holds one entry per text: each question's
// place in the choices is that of the first question with its text.
QList<int> choiceSlots(const ClaudePermissionRequest& request)
{
    QHash<QString, int> first;
    QList<int> result;
    for (int i = 0; i < request.questions.size(); ++i) {
        // `insert` writes back the stored place when the text is known and `i` when it is new,
        // then hands over the entry. The texts A, B, A give 0, 1, 0.
        result.append(*first.insert(request.questions[i].question, first.value(request.questions[i].question, i)));
    }
    return result;
}


// A question's short header on a faint capsule, a pixel wider than its text and padding.
CapsuleBadge* headerChip(const QString& text, QWidget* parent)
{
    const QString shown = TextLabel::outsideLine(text);
    auto* chip = new CapsuleBadge(shown, Theme::questionCard.chip, parent);
    chip->setObjectName(QStringLiteral("header"));
    // `toSize` rounds to the nearest pixel, so a width of 40.4 becomes 40; the added pixel keeps
    // the text from being cut.
    chip->setFixedSize(CapsuleBadge::size(shown, Theme::questionCard.chip).toSize() + QSize(1, 0));
    TextLabel::describeOutside(*chip, text);
    return chip;
}

// Says how much of a long request the card leaves out, and where to answer it whole.
QLabel* moreLine(int count, QWidget* parent)
{
    QLabel* line = TextLabel::paragraph(QStringLiteral("and %1 more: answer in the terminal").arg(count), OverlayStyle::caption(),
                                        Theme::commandCard.secondary.color(), TextLabel::Lines::one);
    line->setObjectName(QStringLiteral("more"));
    line->setParent(parent);
    return line;
}

// An empty box with a vertical layout and no margins. `questionHead` casts this layout to
// `QVBoxLayout`, so its type must not change.
QWidget* columnBox(QWidget* parent, double spacing)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(spacing));
    return box;
}

} // namespace

// `m_slot`, `m_chosen` and `m_other` are made from `m_request`, not from the moved-from parameter,
// so `m_request` has to be declared before them. `m_chosen` and `m_other` get one entry per
// question, though questions of the same text use only the first one's.
QuestionCard::QuestionCard(ClaudePermissionRequest request, AnswerAction answer, std::function<void()> inTerminal,
                           QWidget* parent)
    : QWidget(parent), m_request(std::move(request)), m_answer(std::move(answer)), m_inTerminal(std::move(inTerminal)),
      m_slot(choiceSlots(m_request)), m_chosen(m_request.questions.size()), m_other(m_request.questions.size()),
      m_keys(this, [this](KeyDownMonitor::Key key) { return handle(key); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    const int inset = int(Theme::commandCard.box.padding);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(int(Theme::questionCard.spacing));
    m_header = header();
    layout->addWidget(m_header);
    QWidget* sections = columnBox(nullptr, Theme::questionCard.sectionSpacing);
    // `section` appends to `m_sections`, so calling it in question order is what makes
    // `m_sections[k]` belong to `questions[k]`. The rest of the card relies on the two sharing an
    // index.
    for (int k = 0; k < m_request.questions.size(); ++k) {
        sections->layout()->addWidget(section(m_request.questions[k], k));
    }
    if (m_request.moreQuestions > 0) {
        sections->layout()->addWidget(moreLine(m_request.moreQuestions, sections));
    }
    m_list = new CappedScrollArea(sections, Theme::questionCard.listCap, this);
    m_list->setFloor([this] { return listFloor(); });
    m_list->setEdges([this] { return rowEdges(); });
    // However short the window, the list keeps room for the row the keys act on, whichever it is, under
    // its question.
    m_list->setLeast([this] {
        if (m_focused < 0 || m_focused >= m_sections.size()) {
            return 0;
        }
        const Section& section = m_sections[m_focused];
        // The tallest row counts, not the highlighted one, so the least height stays put while the
        // highlight moves within a question. A head of 40, a spacing of 8, rows of 30 and 50 and a
        // field of 28 need 40 + 8 + 50 = 98.
        int tallest = section.other ? section.other->height() : 0;
        for (const QuestionOption* row : section.rows) {
            tallest = std::max(tallest, row->height());
        }
        return section.head->height() + int(Theme::questionCard.sectionRowSpacing) + tallest;
    });
    // A resize of the viewport reaches `eventFilter`, which scrolls the current row back into
    // sight.
    m_list->viewport()->installEventFilter(this);
    // Each question stands in the list over its options; once it has scrolled out above them, a copy of
    // it stands over the list's top, so its options never show without it.
    m_list->setHeadings(
        [this] {
            QList<CappedScrollArea::Section> sections;
            for (const Section& section : std::as_const(m_sections)) {
                sections.append(CappedScrollArea::Section{section.box, section.head});
            }
            return sections;
        },
        [this](const CappedScrollArea::Section& shown) {
            for (int k = 0; k < m_sections.size(); ++k) {
                // The box identifies the question, and the copy is built afresh from the request,
                // so the original head never leaves its place in the list.
                if (m_sections[k].box == shown.box) {
                    return questionHead(m_request.questions[k], nullptr);
                }
            }
            return new QWidget;
        });
    // A card that appears by itself, under a keyboard already in use, takes keys only in view and none
    // in its first moments there. In view is what the keys act on: its header and its highlighted row
    // (the question, where it has no options); the column it stands in may cut its foot.
    m_keys.guard(this, [this] {
        QList<const QWidget*> parts{m_header};
        if (m_focused >= 0 && m_focused < m_sections.size()) {
            const Section& section = m_sections[m_focused];
            // When the current question's head has scrolled out, its pinned copy is the one on
            // screen, so that copy is what must be in view.
            const QWidget* question = m_list->pinnedSection() == section.box ? &m_list->pinnedHeading() : section.head;
            parts.append(m_highlighted >= 0 && m_highlighted < section.rows.size() ? section.rows[m_highlighted] : question);
        }
        return parts;
    });
    layout->addWidget(m_list);
    m_chooseLine = TextLabel::paragraph(chooseSentence(), OverlayStyle::caption(), Theme::commandCard.secondary.color());
    m_chooseLine->setObjectName(QStringLiteral("chooseOnTheCard"));
    m_chooseLine->setParent(this);
    // Hidden until Return is pressed over a typed draft without a move on the card first; see
    // `handle`.
    m_chooseLine->hide();
    layout->addWidget(m_chooseLine);
    // A lone single-choice question answers on the pick and gets no Send button; that is why
    // `refresh` tests `m_send` before using it.
    if (!singleQuestion()) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        m_send = new CapsuleButton(QStringLiteral("Send"), Theme::commandCard.send, this);
        m_send->setOn(true);
        connect(m_send, &QAbstractButton::clicked, this, &QuestionCard::send);
        row->addWidget(m_send);
        layout->addLayout(row);
    }
    // Runs last, since it reads the sections, the list and the button made above.
    refresh();
}

QString QuestionCard::chooseSentence()
{
    return QStringLiteral("Nothing was sent. Choose on the card: Up or Down, then Return, or click an option.");
}

QString QuestionCard::titleText(qsizetype questions)
{
    return questions == 1 ? QStringLiteral("Claude has a question") : QStringLiteral("Claude has %1 questions").arg(questions);
}

QWidget* QuestionCard::header()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::questionCard.headerSpacing));
    layout->addWidget(new SymbolMark(QStringLiteral("questionmark.bubble.fill"), Theme::questionCard.symbol.color(),
                                     OverlayStyle::label().pixelSize()));
    layout->addWidget(TextLabel::paragraph(titleText(m_request.questions.size()), OverlayStyle::label(), Theme::commandCard.text.color(),
                                           TextLabel::Lines::one));
    layout->addStretch(1);
    m_terminal = new PanelTextButton(QStringLiteral("Answer in terminal"), OverlayStyle::caption(), Theme::commandCard.secondary.color(),
                                     [this] { m_inTerminal(); }, row);
    // A click here leaves the keyboard focus where it was, and Tab passes the button by.
    m_terminal->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_terminal);
    return row;
}

// Builds the tags and text over a question's options. It serves both the list and the pinned copy,
// so it depends on the question alone and not on any state of the card.
QWidget* QuestionCard::questionHead(const ClaudePermissionRequest::Question& question, QWidget* parent)
{
    QWidget* head = columnBox(parent, Theme::questionCard.sectionRowSpacing);
    // With neither a header nor several answers allowed there is no tag row, and so no empty gap
    // above the question.
    if (!question.header.isEmpty() || question.multiSelect) {
        auto* tags = new QHBoxLayout;
        tags->setSpacing(int(Theme::questionCard.tagSpacing));
        if (!question.header.isEmpty()) {
            tags->addWidget(headerChip(question.header, head));
        }
        if (question.multiSelect) {
            // The one sentence that says several answers may be chosen: read, not faint.
            tags->addWidget(TextLabel::paragraph(QStringLiteral("Choose any"), OverlayStyle::caption(),
                                                 Theme::commandCard.secondary.color(), TextLabel::Lines::one));
        }
        tags->addStretch(1);
        static_cast<QVBoxLayout*>(head->layout())->addLayout(tags);
    }
    QLabel* text = TextLabel::paragraph({}, OverlayStyle::body(), Theme::commandCard.text.color());
    text->setObjectName(QStringLiteral("question"));
    TextLabel::setOutside(*text, question.question, Theme::questionCard.questionLines, OutsideText::block);
    head->layout()->addWidget(text);
    return head;
}

// Builds one question's column: head, options, a line for options left out, and the "Other…"
// field. The widgets the card needs later are kept in `m_sections`.
QWidget* QuestionCard::section(const ClaudePermissionRequest::Question& question, int index)
{
    QWidget* box = columnBox(nullptr, Theme::questionCard.sectionRowSpacing);
    auto* layout = box->layout();
    Section parts;
    parts.box = box;
    parts.head = questionHead(question, box);
    layout->addWidget(parts.head);
    // The options get a box of their own without spacing, so neighbouring rows touch. `listFloor`
    // and `rowEdges` reach this box as the parent of the first row.
    QWidget* options = columnBox(box, 0);
    for (int i = 0; i < question.options.size(); ++i) {
        const auto& option = question.options[i];
        auto* row = new QuestionOption(option.label, option.description, [this, index, i] { click(index, i); }, options);
        options->layout()->addWidget(row);
        parts.rows.append(row);
    }
    layout->addWidget(options);
    if (question.moreOptions > 0) {
        layout->addWidget(moreLine(question.moreOptions, box));
    }
    parts.other = new LineField(Theme::commandCard.field, OverlayStyle::metadata(), QStringLiteral("Other…"), box);
    connect(parts.other, &LineField::textEdited, this, [this, index](const QString& text) {
        // Stored under the shared slot, so `refresh` also copies the text into the field of any
        // question with the same wording.
        m_other[m_slot[index]] = text;
        refresh();
    });
    connect(parts.other, &LineField::returnPressed, this, [this, index] { submitOther(index); });
    layout->addWidget(parts.other);
    m_sections.append(parts);
    return box;
}

// True for exactly one question that takes one answer. This decides whether a pick or submitted
// text answers at once or waits for Send.
bool QuestionCard::singleQuestion() const
{
    return m_request.questions.size() == 1 && !m_request.questions.front().multiSelect;
}

// The chosen labels in the order they were picked, with the trimmed "Other…" text last. Picks of A
// and C with " later " typed give A, C, later; a blank field adds nothing.
QStringList QuestionCard::picks(int index) const
{
    QStringList result = m_chosen.value(m_slot.value(index));
    const QString other = m_other.value(m_slot.value(index)).trimmed();
    if (!other.isEmpty()) {
        result.append(other);
    }
    return result;
}

bool QuestionCard::complete() const
{
    // Questions the card leaves out are answered in the terminal, never sent unanswered.
    if (m_request.moreQuestions > 0) {
        return false;
    }
    // Every question needs at least one pick. Questions of the same text are filled together, as
    // they read the same slot.
    for (int index = 0; index < m_request.questions.size(); ++index) {
        if (picks(index).isEmpty()) {
            return false;
        }
    }
    return true;
}

void QuestionCard::click(int index, int row)
{
    // The highlight follows the click, and the click counts as a move, so a later Return may act
    // on this row even while a draft is typed. This is set before `pick`, which may move on to the
    // next question and reset it.
    m_focused = index;
    m_highlighted = row;
    m_steered = true;
    pick(m_request.questions[index].options[row].label, index);
}

void QuestionCard::pick(const QString& label, int index)
{
    const auto& question = m_request.questions[index];
    if (question.multiSelect) {
        QStringList& chosen = m_chosen[m_slot[index]];
        // A second pick of the same label takes it back: `removeOne` reports whether it was there,
        // and only a missing label is added. Picking A, B, A leaves B.
        if (!chosen.removeOne(label)) {
            chosen.append(label);
        }
        refresh();
        return;
    }
    // In a single-choice question the new label replaces the old one and clears the typed text, so
    // exactly one answer remains.
    m_chosen[m_slot[index]] = {label};
    m_other[m_slot[index]].clear();
    if (singleQuestion()) {
        // The mark is drawn before the answer goes out, because the callback belongs to the owner
        // and may bring the card to its end. Nothing touches the card after it.
        refresh();
        m_answer(ClaudePermissionAnswer::chosen({{question.question, {label}}}));
        return;
    }
    // The next question becomes current with its first option highlighted; after the last one the
    // highlight stays. `m_movedOn` tells `keepInView` to bring the question to the top, and
    // clearing `m_steered` makes Return over a draft ask for a move again.
    if (index + 1 < m_request.questions.size()) {
        m_focused = index + 1;
        m_highlighted = 0;
        m_movedOn = true;
        m_steered = false;
    }
    refresh();
}

// True only when the focused field inside the card already holds text. An empty "Other…" field
// leaves Return and the arrows to the card, and read-only text views do not count as typing.
bool QuestionCard::typingInField() const
{
    // The card's own "Other…" fields: a draft in the reply field below stays there while the card asks.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) {
        return false;
    }
    if (const LineField* line = LineField::holding(focus)) {
        return !line->text().isEmpty();
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        return !text->isReadOnly() && !text->document()->isEmpty();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        return !plain->isReadOnly() && !plain->document()->isEmpty();
    }
    return false;
}

// Returns true for a key the card has acted on and false for one it leaves to the focused widget.
// Tab and Escape are always left, so moving the focus keeps working.
bool QuestionCard::handle(KeyDownMonitor::Key key)
{
    using Key = KeyDownMonitor::Key;
    if (m_focused < 0 || m_focused >= m_request.questions.size() || key == Key::tab || key == Key::escape) {
        return false;
    }
    // Typed text stays the field's: its own submit rule runs, and the arrows move its cursor.
    if (typingInField()) {
        return false;
    }
    const auto& options = m_request.questions[m_focused].options;
    const auto steer = [this](int highlighted) {
        // Once set, this stays set until the card moves to another question. An arrow pressed at
        // the end of the list changes nothing, so it does not count as a move, though the key is
        // still taken.
        m_steered = m_steered || highlighted != m_highlighted;
        m_highlighted = highlighted;
        if (m_steered) {
            m_chooseLine->hide();
        }
        refresh();
        return true;
    };
    switch (key) {
    case Key::up:
        return steer(std::max(m_highlighted - 1, 0));
    case Key::down:
        // The highlight stops at the ends and does not wrap: with three options, Down from 2 gives
        // min(3, 2) = 2. With no options it becomes -1, which Return turns away below.
        return steer(std::min(m_highlighted + 1, int(options.size()) - 1));
    case Key::enter:
        if (m_highlighted < 0 || m_highlighted >= options.size()) {
            return false;
        }
        // Typed text and Return were meant for the reply: they choose nothing the user did not move to,
        // and send nothing while the card asks.
        if (!m_steered && m_draftTyped && m_draftTyped()) {
            m_chooseLine->show();
            return true;
        }
        pick(options[m_highlighted].label, m_focused);
        return true;
    default:
        return false;
    }
}

void QuestionCard::send()
{
    if (!complete()) {
        return;
    }
    QHash<QString, QStringList> answers;
    for (const auto& question : m_request.questions) {
        // The index comes from the element's address, so `question` must stay a reference into the
        // list; a copy would give a meaningless distance. Questions of the same text write the
        // same key with the same picks.
        answers.insert(question.question, picks(int(&question - m_request.questions.data())));
    }
    m_answer(ClaudePermissionAnswer::chosen(answers));
}

// Return in an "Other…" field answers only a lone single-choice question. Elsewhere the text is
// already stored by the edit handler and waits for Send.
void QuestionCard::submitOther(int index)
{
    const auto& question = m_request.questions[index];
    const QStringList chosen = picks(index);
    if (singleQuestion() && !chosen.isEmpty()) {
        m_answer(ClaudePermissionAnswer::chosen({{question.question, chosen}}));
    }
}

// Redraws marks, fields and the Send button from the stored choices, then scrolls to the current
// row. It adds nothing to the choices, so calling it again does no harm.
void QuestionCard::refresh()
{
    for (int k = 0; k < m_sections.size(); ++k) {
        const auto& question = m_request.questions[k];
        const QStringList& chosen = m_chosen[m_slot[k]];
        for (int i = 0; i < m_sections[k].rows.size(); ++i) {
            // Choices are compared by label, so two options with the same label are marked
            // together.
            const bool isChosen = chosen.contains(question.options[i].label);
            const QString mark = question.multiSelect ? (isChosen ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"))
                                                      : (isChosen ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"));
            m_sections[k].rows[i]->set(mark, isChosen, k == m_focused && i == m_highlighted);
        }
        LineField& other = *m_sections[k].other;
        const QString& text = m_other[m_slot[k]];
        // The field being typed in already matches the stored text and is left alone. Others are
        // set with their signals blocked, or the edit would come back here through their handlers.
        if (other.text() != text) {
            const QSignalBlocker quiet(&other);
            other.setText(text);
        }
    }
    if (m_send) {
        m_send->setEnabled(complete());
    }
    keepInView();
    // Another question is current: the least the list shows changes with it.
    m_list->updateGeometry();
}

QWidget& QuestionCard::pinned() const { return m_list->pinnedHeading(); }

// The height that shows the current question with a few of its options, measured from the top of
// its section. With no options it reaches to the foot of the "Other…" field.
int QuestionCard::listFloor() const
{
    if (m_focused < 0 || m_focused >= m_sections.size()) {
        return 0;
    }
    const Section& section = m_sections[m_focused];
    const int top = section.box->y();
    if (section.rows.isEmpty()) {
        return section.other->geometry().bottom() + 1;
    }
    const QWidget* options = section.rows.first()->parentWidget();
    const auto bottom = [&](const QWidget* row) { return section.box->y() + options->y() + row->geometry().bottom() + 1; };
    const auto rowTop = [&](const QWidget* row) { return section.box->y() + options->y() + row->y(); };
    const int shown = Theme::questionCard.listFloorOptions;
    int tallest = 0;
    for (int first = 0; first < section.rows.size(); ++first) {
        const int last = std::min(first + shown, int(section.rows.size())) - 1;
        // Each run of neighbouring rows is measured and the tallest wins, so the height does not
        // change with the scroll position. With runs of 2 and rows of 20, 40 and 30, the runs
        // measure 60, 70 and 30, and 70 is used.
        tallest = std::max(tallest, bottom(section.rows[last]) - rowTop(section.rows[first]));
    }
    return rowTop(section.rows.first()) - top + tallest;
}

// Lists the tops and bottoms at which the list may be cut without splitting a row, in the
// content's coordinates.
QList<int> QuestionCard::rowEdges() const
{
    const QWidget* content = m_list->widget();
    QList<int> edges;
    const auto add = [&](const QWidget* row) {
        const int top = row->mapTo(content, QPoint()).y();
        edges << top << top + row->height();
    };
    for (const Section& section : m_sections) {
        for (const QWidget* part : section.box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The options box is passed over when it has rows, since each row adds its own edges
            // below and the box as a whole would hide them. Hidden parts have no place in the
            // column.
            if (!part->isHidden() && (section.rows.isEmpty() || part != section.rows.first()->parentWidget())) {
                add(part);
            }
        }
        for (const QWidget* row : section.rows) {
            add(row);
        }
    }
    edges << 0 << content->height();
    std::sort(edges.begin(), edges.end());
    // Touching rows share an edge: rows from 0 to 30 and 30 to 60 would give 30 twice. `unique`
    // drops only neighbours, so the sort must come first.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// Scrolls the list so that the highlighted row, or the "Other…" field when no row is highlighted,
// shows whole. The steps depend on each other: settle the layout, jump to a new question, show the
// row, then fit the height.
void QuestionCard::keepInView()
{
    if (m_focused < 0 || m_focused >= m_sections.size()) {
        return;
    }
    const Section& section = m_sections[m_focused];
    // Laid out at the content's height now, before anything is measured: a column still at its old height
    // spreads its rows apart.
    m_list->fit();
    section.box->parentWidget()->layout()->activate();
    const QWidget* content = m_list->widget();
    const auto span = [content](const QWidget* part) {
        const int top = part->mapTo(content, QPoint()).y();
        return std::pair(top, top + part->height());
    };
    // `exchange` clears the flag as it reads it, so the jump happens once per move and later
    // refreshes leave the user's scrolling position to `showWhole`.
    if (std::exchange(m_movedOn, false)) {
        // On to the next question: it shows over its options, as many as fit.
        m_list->verticalScrollBar()->setValue(section.box->y());
    }
    const QWidget* current = m_highlighted >= 0 && m_highlighted < section.rows.size()
                                 ? static_cast<const QWidget*>(section.rows[m_highlighted])
                                 : section.other;
    const auto [top, bottom] = span(current);
    m_list->showWhole(top, bottom);
    // From the row now at its top, the list stands as tall as its whole rows.
    m_list->fit();
}

bool QuestionCard::eventFilter(QObject* watched, QEvent* event)
{
    // Given way to less room, the list still shows the current question and its highlight.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        keepInView();
    }
    // The resize is only observed; the viewport still gets the event.
    return QWidget::eventFilter(watched, event);
}

void QuestionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CommandCardSurface::paint(painter, QRectF(rect()), Theme::questionCard.border, *this);
}

void QuestionCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys typed anywhere in the window the card sits in count, the reply field's included.
    m_keys.setScope(window());
    m_keys.setActive(true);
}

void QuestionCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden card must not take keys meant for whatever the window shows instead.
    m_keys.setActive(false);
}
