/*
 * Shows one Codex request as a card and passes the user's decision to the controller. The
 * constructor parses the payload once, build() lays out the lasting parts, and refresh() fills the
 * detail rows and sets what is enabled and visible. refresh() runs again on every changed signal
 * and after send(), and takes sent state, connection and reply errors from the controller instead
 * of keeping copies. build() has to come before the first refresh(), which writes to widgets that
 * build() creates.
 */
#include "cards/CodexRequestCard.h"

#include "cards/CardTheme.h"
#include "ui/DisclosureHeader.h"
#include "platform/JsonWriter.h"
#include "platform/OutsideText.h"
#include "ui/CardBox.h"
#include "ui/CommandBreaks.h"
#include "ui/OutsideTextView.h"
#include "ui/OverlayPushButtons.h"
#include "ui/OverlayStyle.h"
#include "ui/SymbolMark.h"
#include "ui/TextLabel.h"
#include "ui/WholeRows.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <cmath>
#include <QVBoxLayout>

namespace {

// The symbol is sized from the text's font and stays beside its first line when the text wraps.
// That font has to be set in pixels: QFont::pixelSize() gives -1 for one set in points.
QWidget* symbolLine(const QString& symbol, QWidget* text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::codexCard.labelSpacing));
    layout->addWidget(new SymbolMark(symbol, Theme::codexCard.text.color(), text->font().pixelSize()), 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

QLabel* wrappedText(const QString& shown, const QFont& font, const Theme::Rgba& color = Theme::codexCard.text)
{
    QLabel* label = TextLabel::paragraph(shown, font, color.color(), TextLabel::Lines::wrapped);
    // Never wider than the card: a long word is cut at its edge rather than pushing the card past the list.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A newly made policy has no height-for-width, and it replaces the one the label had. Without
    // the flag the layout would not ask how tall the text is at the width it gets, and wrapped
    // lines could be cut off.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// A row of outside text: wrapped anywhere, so a long path or command without spaces stays inside the card
// and all of it can be read and selected; a command wraps at its blanks, so its end is in sight and its
// arguments whole, while JSON runs on unwrapped and scrolls.
OutsideTextView* outside(const QString& raw, const QFont& font, OutsideTextView::Wrap wrap = OutsideTextView::Wrap::anywhere,
                         int maxLines = 0)
{
    auto* view = new OutsideTextView(font, Theme::codexCard.text, wrap, maxLines);
    view->setOutsideText(raw);
    return view;
}

// A decision button: its whole title, wrapped as a command is (inside a long word too) when the card is
// narrower, so a long "Always allow: <command>" shows all that it would allow for good, its arguments whole.
class DecisionButton final : public QPushButton {
public:
    DecisionButton(const QString& title, QWidget* parent)
        : QPushButton(parent), m_title(OutsideText::selectableLine(OutsideText::shortened(title, TextLabel::describedLimit)))
    {
        // QPushButton reads an ampersand in its text as marking a shortcut letter, so that text
        // goes through ampersandsShown(). m_title stays as it is for measuring, drawing and the
        // accessible name.
        setText(OutsideText::ampersandsShown(m_title));
        setAccessibleName(m_title);
        // As tall as its lines at the width it gets: a fixed height would hold it to one line.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Takes the frame off the width, counts the lines that fit what is left, and puts the frame
    // back around their height. At a width of 200 with a frame of 24, the title wraps at 176;
    // three lines of 16 make 48 plus the frame's height. The floor of 1 keeps the wrapping width
    // positive when the button is narrower than its frame.
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return framed(QSize(0, linesHeight(std::max(1, width - frameWidth())))).height();
    }
    // The natural size is the whole title on one line; wrapping comes in through heightForWidth()
    // once the layout offers less.
    [[nodiscard]] QSize sizeHint() const override
    {
        const int natural = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_title)));
        return framed(QSize(natural, QFontMetrics(font()).height()));
    }
    // A long title may shrink to about 24 average characters and then wraps, while a short one
    // keeps its natural width. With a frame of 24 and characters of 7 the limit is 24 + 24 * 7 =
    // 192: a button of 600 can go down to 192, one of 90 stays at 90.
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        const QSize natural = sizeHint();
        const int least = frameWidth() + QFontMetrics(font()).averageCharWidth() * Theme::codexCard.rowTitleLength;
        return {std::min(natural.width(), least), natural.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();  // the frame and its states; the title is laid out below
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // The height is counted at inner.width(), the same width the lines are broken at below. If
        // the two differed, the box could be too short or too tall for the lines drawn in it.
        const QRect text = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                               QSize(std::min(inner.width(), sizeHint().width() - frameWidth()),
                                                     linesHeight(inner.width())),
                                               inner);
        // The style draws no text here, so the disabled look of the title has to be picked from
        // the palette by hand.
        painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        QStringList lines = CommandBreaks::lines(m_title, QFontMetricsF(font()), inner.width());
        for (QString& line : lines) {
            line = line.trimmed();  // each line centred on its words, not on the blank it ends on
        }
        // No word-wrap flag is passed, so the text breaks just where CommandBreaks put the
        // newlines and matches the measured height.
        painter.drawText(QRectF(text), Qt::AlignHCenter, lines.join(QLatin1Char('\n')));
    }

private:
    // The frame the style puts around a title of `content`.
    [[nodiscard]] QSize framed(QSize content) const
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
    }
    // Framing empty content leaves just what the style adds around a title.
    [[nodiscard]] int frameWidth() const { return framed(QSize(0, 0)).width(); }
    // The title's height wrapped at `width`.
    [[nodiscard]] int linesHeight(int width) const
    {
        // starts() holds the breaks and not the first line, hence the 1 added: two breaks make
        // three lines, and a title that fits has none and makes one.
        const qsizetype lines = CommandBreaks::starts(m_title, QFontMetricsF(font()), width).size() + 1;
        return int(lines) * QFontMetrics(font()).height();
    }

    QString m_title;
};

// A closed disclosure group: its title above content shown only while it is open.
QWidget* disclosure(const QString& title, QWidget* content)
{
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toggle = new DisclosureHeader(title, Theme::codexCard.disclosure, group);
    toggle->setObjectName(QStringLiteral("disclosure"));
    toggle->setFont(OverlayStyle::body());
    // Hidden explicitly, because Qt shows a parent's children along with it unless they were
    // hidden by a call. From here on the flag carried by toggled() drives the visibility.
    content->setVisible(false);
    QObject::connect(toggle, &QAbstractButton::toggled, content, &QWidget::setVisible);
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    layout->addWidget(content);
    return group;
}

} // namespace

// m_params is parsed from m_request and not from the moved-from parameter, so m_request has to be
// declared before m_params in the class. A payload that is not a JSON object gives an empty one,
// and lookups in it find nothing.
CodexRequestCard::CodexRequestCard(CodexRequestControllerInterface& controller, CodexRequest request, platform::UrlOpener opener,
                                   QWidget* parent)
    : QWidget(parent), m_controller(controller), m_request(std::move(request)), m_opener(std::move(opener)),
      m_params(QJsonDocument::fromJson(m_request.payload).object())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    WholeRows::closesAtCut(*this);
    build();
    // The search goes through all descendants, so it has to follow build(), which creates the
    // decision buttons.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        OverlayPushButtons::apply(*button);
    }
    connect(&m_controller, &CodexRequestControllerInterface::changed, this, &CodexRequestCard::refresh);
    refresh();
}

// A value that cannot be written is shown as empty text.
QString CodexRequestCard::displayJSON(const QJsonValue& value)
{
    return QString::fromUtf8(platform::JsonWriter::writePretty(value).value_or(QByteArray()));
}

// A row takes at most 3 choices, each with a title of at most 24 UTF-16 units. Four short titles
// go in a column, and so do two when one of them is 25 long.
bool CodexRequestCard::choicesInRow(const QList<CodexRequest::Choice>& choices)
{
    return choices.size() <= Theme::codexCard.rowChoices
        && std::all_of(choices.begin(), choices.end(), [](const CodexRequest::Choice& choice) {
               return choice.title.size() <= Theme::codexCard.rowTitleLength;
           });
}

QWidget* CodexRequestCard::wrapped(const QString& raw, const QFont& font, const Theme::Rgba& color)
{
    auto* view = new OutsideTextView(font, color, OutsideTextView::Wrap::anywhere);
    view->setOutsideText(raw);
    return view;
}

const QJsonObject& CodexRequestCard::params() const { return m_params; }

QJsonObject CodexRequestCard::form() const { return params().value(QStringLiteral("requestedSchema")).toObject(); }

// All or nothing: a single entry that is not an object yields no questions at all, so a list is
// never shown with a gap in it.
QList<QJsonObject> CodexRequestCard::questions() const
{
    const QJsonValue list = params().value(QStringLiteral("questions"));
    QList<QJsonObject> result;
    for (const QJsonValue& entry : list.toArray()) {
        if (!entry.isObject()) {
            return {};
        }
        result.append(entry.toObject());
    }
    return result;
}

// Follows the rule of questions(): one malformed property empties the result. The hash has no
// order of its own, so anything that shows the fields must take their order from elsewhere.
QHash<QString, QJsonObject> CodexRequestCard::properties() const
{
    const QJsonObject fields = form().value(QStringLiteral("properties")).toObject();
    QHash<QString, QJsonObject> result;
    for (auto field = fields.begin(); field != fields.end(); ++field) {
        if (!field.value().isObject()) {
            return {};
        }
        result.insert(field.key(), field.value().toObject());
    }
    return result;
}

// Looks up what the controller holds about the item this request refers to, keyed by thread and
// item: thread "t1" and item "i7" give "t1:i7". There is nothing to return while the request names
// no item, the controller has no entry for it, or the entry is not a JSON object.
std::optional<QJsonObject> CodexRequestCard::item() const
{
    const QJsonValue itemID = params().value(QStringLiteral("itemId"));
    if (!itemID.isString()) {
        return std::nullopt;
    }
    const auto details = m_controller.details();
    const auto found = details.constFind(m_request.threadID + ':' + itemID.toString());
    if (found == details.cend()) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*found);
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

// Sent is looked up by request id but connection by thread, so requests of one thread share a
// connection and each has its own sent state.
bool CodexRequestCard::isSent() const { return m_controller.sent().contains(m_request.id()); }

bool CodexRequestCard::isConnected() const { return m_controller.connectedThreads().contains(m_request.threadID); }

void CodexRequestCard::build()
{
    auto* column = new QVBoxLayout(this);
    const int inset = int(Theme::codexCard.card.padding);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(int(Theme::codexCard.spacing));
    // Left without a layout on purpose: refresh() takes the missing layout as the sign that the
    // rows have not been built yet.
    m_body = new QWidget(this);
    column->addWidget(m_body);
    const QString method = m_request.method;
    if (method == QLatin1String("item/tool/requestUserInput")) {
        column->addWidget(questionSection());
    } else if (method == QLatin1String("mcpServer/elicitation/request")) {
        column->addWidget(elicitation());
    }
    column->addWidget(decisionRow());
    // With neither choices nor an input section there would be no way to answer, so the card says
    // that the request is unsupported and was not approved.
    if (m_request.choices().isEmpty() && method != QLatin1String("item/tool/requestUserInput") &&
        method != QLatin1String("mcpServer/elicitation/request")) {
        column->addWidget(wrappedText(QStringLiteral("This request type is not supported by the installed connector: ")
                                          + TextLabel::outsideLine(method)
                                          + QStringLiteral(". It has not been approved."),
                                      OverlayStyle::metadata(), Theme::codexCard.warning));
    }
    m_sentLine = wrappedText(QStringLiteral("Answer sent · waiting for Codex to confirm"), OverlayStyle::metadata(),
                             Theme::codexCard.secondary);
    m_errorLine = wrappedText(QString(), OverlayStyle::metadata(), Theme::codexCard.warning);
    column->addWidget(m_sentLine);
    column->addWidget(m_errorLine);
}

// Adds a row for each detail that is present. The request's own values come first for the command
// and the folder, with the reported item filling in; file changes go the other way round. A value
// of the wrong JSON type counts as absent where text is expected.
void CodexRequestCard::addDetailRows(QVBoxLayout& column)
{
    const QJsonObject values = params();
    const std::optional<QJsonObject> reported = item();
    const auto textOf = [](const QJsonValue& value) { return value.isString() ? std::optional(value.toString()) : std::nullopt; };
    const QFont command = OverlayStyle::monospaced(Theme::typography.body.pixelSize);
    column.addWidget(symbolLine(QStringLiteral("questionmark.circle"), outside(m_request.title(), OverlayStyle::label())));
    for (const char* key : {"reason", "message"}) {
        if (const auto value = textOf(values.value(QLatin1String(key)))) {
            column.addWidget(outside(*value, OverlayStyle::body()));
        }
    }
    std::optional<QString> commandText = textOf(values.value(QStringLiteral("command")));
    if (!commandText && reported) {
        commandText = textOf(reported->value(QStringLiteral("command")));
    }
    if (commandText) {
        column.addWidget(outside(*commandText, command, OutsideTextView::Wrap::command, Theme::codexCard.commandLines));
    }
    const QJsonValue commandList = values.value(QStringLiteral("command"));
    if (commandList.isArray() && std::all_of(commandList.toArray().begin(), commandList.toArray().end(),
                                             [](const QJsonValue& part) { return part.isString(); })) {
        QStringList parts;
        for (const QJsonValue& part : commandList.toArray()) {
            parts.append(part.toString());
        }
        column.addWidget(outside(parts.join(' '), command, OutsideTextView::Wrap::command, Theme::codexCard.commandLines));
    }
    std::optional<QString> folder = textOf(values.value(QStringLiteral("cwd")));
    if (!folder && reported) {
        folder = textOf(reported->value(QStringLiteral("cwd")));
    }
    if (folder) {
        column.addWidget(symbolLine(QStringLiteral("folder"), outside(*folder, OverlayStyle::metadata())));
    }
    if (const auto root = textOf(values.value(QStringLiteral("grantRoot")))) {
        column.addWidget(outside(QStringLiteral("Requested write access: ") + OutsideText::selectableLine(*root),
                                 OverlayStyle::metadata()));
    }
    if (values.value(QStringLiteral("networkApprovalContext")).isObject()) {
        column.addWidget(outside(displayJSON(values.value(QStringLiteral("networkApprovalContext"))),
                                 OverlayStyle::metadata(), OutsideTextView::Wrap::none, Theme::codexCard.jsonLines));
    }
    const QJsonValue access = values.contains(QStringLiteral("permissions")) ? values.value(QStringLiteral("permissions"))
                                                                           : values.value(QStringLiteral("additionalPermissions"));
    if (!access.isUndefined() && !access.isNull()) {
        column.addWidget(wrappedText(QStringLiteral("Requested access"), OverlayStyle::label()));
        column.addWidget(outside(displayJSON(access), OverlayStyle::metadata(), OutsideTextView::Wrap::none,
                                 Theme::codexCard.jsonLines));
    }
    const QJsonValue changes = reported && reported->contains(QStringLiteral("changes"))
                                   ? reported->value(QStringLiteral("changes"))
                                   : values.value(QStringLiteral("fileChanges"));
    // value() gives undefined for a missing key, so the group is left out when neither source has
    // any changes.
    if (!changes.isUndefined()) {
        column.addWidget(
            disclosure(QStringLiteral("Review file changes"),
                       outside(displayJSON(changes), OverlayStyle::monospaced(Theme::typography.caption.pixelSize),
                               OutsideTextView::Wrap::none, Theme::codexCard.jsonLines)));
    }
}

QWidget* CodexRequestCard::decisionRow()
{
    const QList<CodexRequest::Choice> choices = m_request.choices();
    m_decisionsInRow = choicesInRow(choices);
    auto* row = new QWidget(this);
    QBoxLayout* layout = m_decisionsInRow ? static_cast<QBoxLayout*>(new QHBoxLayout(row)) : new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::codexCard.decisionSpacing));
    for (const CodexRequest::Choice& choice : choices) {
        auto* button = new DecisionButton(choice.title, row);
        // Each button's handler captures its own copy of the result, because the list of choices
        // is local and gone by the time of a click.
        const QByteArray result = choice.result;
        connect(button, &QPushButton::clicked, this, [this, result] { send(result); });
        // An alignment keeps a button at its own width in the column; without one the layout would
        // stretch it across the card.
        layout->addWidget(button, 0, m_decisionsInRow ? Qt::AlignVCenter : Qt::AlignLeft);
        m_decisions.append(button);
    }
    layout->addStretch(1);
    // A hidden widget takes no space or spacing in the column, so a request without choices leaves
    // no gap.
    row->setVisible(!choices.isEmpty());
    return row;
}

// Clearing m_validation has to come before refresh(), where it outranks the controller's reply
// error and would go on being shown. The direct refresh() updates the card whether or not the
// controller signals a change.
void CodexRequestCard::send(const QByteArray& result)
{
    // An answer is a decision: whatever the form complained of before no longer stands.
    m_validation.reset();
    m_controller.answer(m_request, result);
    refresh();
}

// The detail rows are rebuilt on the first call and when the reported item changes, and otherwise
// left alone. Rebuilding every time would lose selected text, scroll positions and an opened
// disclosure group whenever anything else in the controller changed.
void CodexRequestCard::refresh()
{
    const std::optional<QJsonObject> reported = item();
    // QJsonObject keeps its keys sorted, so equal items give equal compact bytes and can be
    // compared as such. An item that appears or goes away also counts as a change, since nothing
    // differs from any bytes.
    const std::optional<QByteArray> itemBytes =
        reported ? std::optional(QJsonDocument(*reported).toJson(QJsonDocument::Compact)) : std::nullopt;
    if (!m_body->layout() || itemBytes != m_shownItem) {
        m_shownItem = itemBytes;
        // The old layout has to go first, because a widget that has one does not accept another.
        // Deleting a layout leaves its widgets alive, so they are deleted separately. Only direct
        // children are listed: deeper ones go with their parents and would otherwise be deleted
        // twice.
        delete m_body->layout();
        qDeleteAll(m_body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(int(Theme::codexCard.spacing));
        addDetailRows(*column);
    }
    const bool open = canAnswer();
    for (QPushButton* button : m_decisions) {
        button->setEnabled(open);
    }
    for (QWidget* control : m_answerControls) {
        control->setEnabled(open);
    }
    if (m_completeStep) {
        // This step needs more than an open card: it stays disabled until m_openedURL is set as
        // well.
        m_completeStep->setEnabled(open && m_openedURL);
    }
    syncFields(open);
    // The card's own validation message comes first, then the controller's reply error for this
    // request; with neither, the error line is emptied and hidden.
    const std::optional<QString> failure =
        m_validation ? m_validation : m_controller.replyErrors().contains(m_request.id())
                                          ? std::optional(m_controller.replyErrors().value(m_request.id()))
                                          : std::nullopt;
    // A failed answer was never delivered: it is not shown as sent beside the failure.
    m_sentLine->setVisible(isSent() && !failure);
    TextLabel::setSentence(*m_errorLine, failure.value_or(QString()));
    m_errorLine->setVisible(failure.has_value());
}

// Paints just the card's background. Qt paints a widget before its children, so the rows and
// buttons appear on top of it.
void CodexRequestCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Cut by its list's edge, it closes at the cut.
    CardBox::paint(painter, QRectF(WholeRows::shownPart(*this)), Theme::codexCard.card);
}
