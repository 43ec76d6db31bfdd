/*
 * Turns one JSON history item into a widget of one of two shapes. Kinds that groupTitle() knows
 * become a titled card whose parts resizeEvent() places; the others become a toggle over a hidden
 * text view, held by a layout. m_title is set only for the card, and the size, resize and paint
 * overrides test it to tell the shapes apart. The static functions need no widget, so estimate()
 * can size an item before it is built from the same kind() and text() the constructor uses.
 */
#include "codex_controls/CodexHistoryItem.h"

#include "bridges/CodexDailyAPI.h"
#include "codex_controls/CodexControlsTheme.h"
#include "ui/DisclosureHeader.h"
#include "platform/OutsideText.h"
#include "ui/CardBox.h"
#include "ui/MessageText.h"
#include "ui/WholeRows.h"
#include "ui/OutsideTextView.h"
#include "ui/OverlayStyle.h"
#include "ui/ScrolledStack.h"
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Keeps a missing or non-string value apart from an empty string: "" comes back as a value, so a
// caller's value_or() fallback does not replace it.
std::optional<QString> historyItemText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// An empty title means a disclosure group. The constructor and estimate() both branch on it, so
// giving a kind a title here turns it into an open card in both places.
QString groupTitle(const QString& kind)
{
    if (kind == QLatin1String("userMessage")) {
        return QStringLiteral("You");
    }
    if (kind == QLatin1String("agentMessage")) {
        return QStringLiteral("Agent");
    }
    if (kind == QLatin1String("plan")) {
        return QStringLiteral("Plan");
    }
    return {};
}

QString disclosureTitle(const QString& kind)
{
    if (kind == QLatin1String("commandExecution")) {
        return QStringLiteral("Command and output");
    }
    if (kind == QLatin1String("fileChange")) {
        return QStringLiteral("File changes");
    }
    // A kind without a title of its own is shown as it came, which is why the constructor treats
    // the heading as outside text.
    return kind;
}

QFont monospaced() { return OverlayStyle::monospaced(OverlayStyle::caption().pixelSize()); }

} // namespace

QJsonObject CodexHistoryItem::itemOf(const QJsonObject& entry)
{
    const QJsonValue item = entry.value(QLatin1String("item"));
    return item.isObject() ? item.toObject() : entry;
}

QString CodexHistoryItem::kind(const QJsonObject& item)
{
    return historyItemText(item, "type").value_or(QStringLiteral("History item"));
}

QString CodexHistoryItem::text(const QJsonObject& item)
{
    // A "text" string wins for every type, even when empty; the branches below run only without
    // one.
    if (const auto text = historyItemText(item, "text")) {
        return *text;
    }
    const QString type = kind(item);
    QStringList pieces;
    if (type == QLatin1String("userMessage")) {
        for (const QJsonValue& value : item.value(QLatin1String("content")).toArray()) {
            const QJsonObject part = value.toObject();
            // The first string among text, path and url is used: a part with only the path "a.png"
            // gives "a.png". A part that is no object reads as an empty one and gives
            // "Attachment".
            pieces.append(
                historyItemText(part, "text")
                    .value_or(historyItemText(part, "path")
                                  .value_or(historyItemText(part, "url").value_or(QStringLiteral("Attachment")))));
        }
        return pieces.join(QLatin1Char('\n'));
    }
    if (type == QLatin1String("commandExecution")) {
        // A missing half is skipped, so it leaves no blank lines: the command "ls" with output "a"
        // gives "ls", an empty line and "a", while the command alone gives just "ls".
        for (const char* key : {"command", "aggregatedOutput"}) {
            if (const auto piece = historyItemText(item, key)) {
                pieces.append(*piece);
            }
        }
        return pieces.join(QStringLiteral("\n\n"));
    }
    if (type == QLatin1String("fileChange")) {
        for (const QJsonValue& value : item.value(QLatin1String("changes")).toArray()) {
            const QJsonObject change = value.toObject();
            // Each change is its path on one line and its diff below; without a diff the path and
            // the line break remain.
            pieces.append(historyItemText(change, "path").value_or(QStringLiteral("File")) + QLatin1Char('\n')
                          + historyItemText(change, "diff").value_or(QString()));
        }
        return pieces.join(QStringLiteral("\n\n"));
    }
    // Types without a branch above are passed on whole, so a new kind of item needs no change here
    // to be shown.
    return CodexDailyAPI::pretty(item);
}

int CodexHistoryItem::estimate(const QJsonObject& item, int width)
{
    const auto& look = Theme::codexControls;
    if (groupTitle(kind(item)).isEmpty()) {
        // Collapsed: its title alone.
        return std::max(int(std::ceil(QFontMetricsF(OverlayStyle::metadata()).height())), int(look.disclosure.height));
    }
    const QFontMetricsF body(OverlayStyle::body());
    const double padding = Theme::codexGroup.padding;
    // Characters that fit a line, by average width: at width 420 with padding 10 and 8-pixel
    // characters, 400 / 8 = 50. The lower bound of 1 covers widths no larger than the padding,
    // which would give zero or less.
    const double perLine = std::max(1.0, std::floor((width - 2 * padding) / body.averageCharWidth()));
    const int lines = ScrolledStack::wrappedLines(text(item), perLine);
    // Adds the same parts as heightForWidth(): two paddings, title, gap and body. A change to the
    // card's layout has to be made in both, or the guess drifts from the built height.
    return int(std::ceil(2 * padding + QFontMetricsF(OverlayStyle::label()).height() + look.groupSpacing
                         + lines * body.lineSpacing()));
}

CodexHistoryItem::CodexHistoryItem(QJsonObject item, QWidget* parent) : QWidget(parent)
{
    const auto& look = Theme::codexControls;
    const QString type = kind(item);
    const QString title = groupTitle(type);
    if (!title.isEmpty()) {
        // The controls' group box: its title above the text, padded, on the group's fill.
        m_title = TextLabel::plain(title, OverlayStyle::label(), look.text.color(), TextLabel::Lines::one, this);
        // A message may run to many screens: laid out once per width, drawn where it shows.
        MessageText* body = MessageText::plain(OutsideText::selectableBlock(OutsideText::capped(text(item))),
                                               OverlayStyle::body(), look.text.color(), this);
        // Works on a copy of the body's palette and changes only the disabled text colour, so the
        // other colours stay as MessageText set them.
        QPalette faded = body->palette();
        faded.setColor(QPalette::Disabled, QPalette::Text, look.text.opacity(look.disabledOpacity).color());
        body->setPalette(faded);
        // Copy and Select All on a right click, as a selectable label offers.
        body->setContextMenuPolicy(Qt::DefaultContextMenu);
        // In a scrolling view the viewport is the widget under the mouse, so it needs the policy
        // as well.
        body->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
        m_body = body;
        // Cut between its lines by the view's edge, its box closes its padding past the cut.
        WholeRows::closesAtCut(*this, [this] {
            const int padding = int(Theme::codexGroup.padding);
            return WholeRows::Closing{padding, padding, rect()};
        });
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Makes a parent layout ask heightForWidth(), without which wrapped text would not get a
        // height that follows its width.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Leaves m_toggle null, which is how collapsible() reports a card.
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The kind is outside text: its ampersands are shown, none makes a shortcut.
    const QString heading =
        OutsideText::selectableLine(OutsideText::shortened(disclosureTitle(type), TextLabel::describedLimit));
    m_toggle = new DisclosureHeader(OutsideText::ampersandsShown(heading), look.disclosure);
    // Uses the heading as it was before ampersandsShown(), whose treatment is meant for the
    // button's text only.
    TextLabel::setAccessibleName(*m_toggle, heading);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    // Output and diffs run to megabytes and long lines: unwrapped, scrolling, and only their start.
    auto* output = new OutsideTextView(monospaced(), look.text, OutsideTextView::Wrap::none, look.outputLines);
    output->setOutsideText(text(item));
    m_body = output;
    m_body->hide();
    column->addWidget(m_body);
    // The toggle starts unchecked and the body hidden; from here the signal keeps them in step,
    // also when code checks the toggle.
    connect(m_toggle, &QAbstractButton::toggled, m_body, &QWidget::setVisible);
}

bool CodexHistoryItem::hasHeightForWidth() const { return m_title || QWidget::hasHeightForWidth(); }

// With padding 10, title 16 and gap 6, width 300 measures the body at 280; if that takes 100, the
// card is 20 + 16 + 6 + 100 = 142 high.
int CodexHistoryItem::heightForWidth(int width) const
{
    if (!m_title) {
        return QWidget::heightForWidth(width);
    }
    const int padding = int(Theme::codexGroup.padding);
    return 2 * padding + m_title->sizeHint().height() + int(Theme::codexControls.groupSpacing)
        + m_body->heightForWidth(std::max(width - 2 * padding, 1));
}

QSize CodexHistoryItem::sizeHint() const
{
    // A card has no preferred width: it reports the one it has and the height that goes with it.
    return m_title ? QSize(width(), heightForWidth(width())) : QWidget::sizeHint();
}

// The zero minimum lets a parent make the card narrower than its text, which then wraps.
QSize CodexHistoryItem::minimumSizeHint() const { return m_title ? QSize(0, 0) : QWidget::minimumSizeHint(); }

void CodexHistoryItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_title) {
        return;
    }
    const int padding = int(Theme::codexGroup.padding);
    const int inner = std::max(width() - 2 * padding, 1);
    const int titleHeight = m_title->sizeHint().height();
    m_title->setGeometry(padding, padding, inner, titleHeight);
    // Uses the same inner width and body height as heightForWidth(), so a card given that height
    // ends exactly one padding below its text.
    m_body->setGeometry(padding, padding + titleHeight + int(Theme::codexControls.groupSpacing), inner,
                        m_body->heightForWidth(inner));
}

void CodexHistoryItem::paintEvent(QPaintEvent*)
{
    if (m_title) {
        QPainter painter(this);
        // Fills only the part WholeRows reports as shown, the counterpart of the closing set up in
        // the constructor, so a cut card still ends in a whole box.
        CardBox::paint(painter, QRectF(WholeRows::shownPart(*this)), Theme::codexGroup);
    }
}
