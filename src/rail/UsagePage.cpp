/*
 * Shows what is left of each provider's allowance: a card for a provider with usage windows, and a
 * closing "Not reported" block naming those without. The page keeps the rows and the current time,
 * and rebuild() makes the whole scrolled content anew from them, both when setRows() brings
 * different rows and on every tick of a timer, which is how the countdowns move on. The small
 * widgets above the page fix their texts and heights when constructed and are replaced rather than
 * updated. What must survive a rebuild, such as the scroll position and the "Copied" state, is
 * therefore kept outside them.
 */
#include "rail/UsagePage.h"

#include "model/AgentProvider.h"
#include "platform/OutsideText.h"
#include "rail/UsageRingsSummary.h"
#include "ui/AgentProviderIcon.h"
#include "ui/CapsuleBadge.h"
#include "ui/CardBox.h"
#include "ui/CircleIconButton.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelDivider.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"
#include "ui/Symbols.h"
#include "ui/TabularDigits.h"
#include "ui/TextLabel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QColor barTint(const QString& id, int remaining)
{
    // At or below the low mark the warning colour replaces the provider's own tint, so the limit
    // itself already counts as low.
    return remaining <= Theme::rings.lowAt ? Theme::rings.low.color() : UsageRingsSummary::tint(id);
}

QFont semibold(double size) { return OverlayStyle::system(size, QFont::DemiBold); }

// One line of text, with an optional symbol before it, elided at the end.
class Line final : public QWidget {
public:
    Line(const QString& text, const QFont& font, const QColor& color, QWidget* parent, const QString& symbol = {})
        : QWidget(parent), m_text(text), m_font(font), m_color(color), m_symbol(symbol)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The whole text is given to assistive tools, as the painted line may be cut short.
        TextLabel::setAccessibleName(*this, text);
        // Rounded up, since a widget's height is a whole number and rounding down could clip the
        // letters.
        setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(rect());
        if (!m_symbol.isEmpty()) {
            // The symbol is sized from the font's pixel size, which Qt reports as -1 for a font
            // set in points, so a line with a symbol needs a font set in pixels.
            const double side = Symbols::side(m_font.pixelSize());
            Symbols::draw(painter, m_symbol, QRectF(0, box.center().y() - side / 2, side, side), m_color);
            box.setLeft(side + Theme::usage.backSpacing);
        }
        painter.setFont(m_font);
        painter.setPen(m_color);
        // Shortened at paint time from the width left after the symbol, so the text follows the
        // page when it is resized.
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    QString m_symbol;
};

// A card's header: the provider's icon, its name and its plan on a capsule.
class ProviderHeader final : public QWidget {
public:
    ProviderHeader(const ProviderUsage& row, QWidget* parent) : QWidget(parent), m_row(row)
    {
        // The taller of icon and name decides the height, and both are centred on the same middle
        // line when painted.
        setFixedHeight(
            int(std::ceil(std::max(Theme::usage.iconSize, QFontMetricsF(semibold(Theme::usage.nameSize)).height()))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double middle = height() / 2.0;
        const QRectF icon(0, middle - Theme::usage.iconSize / 2, Theme::usage.iconSize, Theme::usage.iconSize);
        AgentProviderIcon::paint(painter, icon, m_row.id);
        const QFont name = semibold(Theme::usage.nameSize);
        const QFontMetricsF nameMetrics(name);
        // The box is exactly as wide as the name, because its right edge is where the plan's
        // capsule is placed.
        const QRectF nameBox(icon.right() + Theme::usage.cardHeaderSpacing, 0,
                             nameMetrics.horizontalAdvance(m_row.name), height());
        painter.setFont(name);
        painter.setPen(Theme::palette.primary.color());
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_row.name);
        if (!m_row.plan) {
            return;
        }
        // The converted text is used for both measuring and painting, so the capsule always fits
        // what is written on it.
        const QString plan = TextLabel::outsideLine(*m_row.plan);
        const QSizeF capsule = CapsuleBadge::size(plan, Theme::usage.plan);
        const QRectF capsuleBox(QPointF(nameBox.right() + Theme::usage.cardHeaderSpacing,
                                        middle - capsule.height() / 2),
                                capsule);
        CapsuleBadge::paint(painter, capsuleBox, plan, Theme::usage.plan);
    }

private:
    ProviderUsage m_row;
};

// One window of a card: its title and percentage, the bar and the countdown to its reset.
class WindowBlock final : public QWidget {
public:
    // The countdown is worked out once, from the `now` passed in; painting reuses it. It moves on
    // only because rebuild() makes a new block with a later time.
    WindowBlock(const QString& id, const UsageWindow& window, const QDateTime& now, QWidget* parent)
        : QWidget(parent), m_id(id), m_window(window)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (window.resetsAt) {
            m_countdown = QStringLiteral("Resets in ") + UsageWindow::countdown(*window.resetsAt, now);
        }
        // This sum mirrors the order in which paintEvent() stacks title, bar and countdown. A
        // change to a gap or a font there has to be made here too, or the last line is clipped.
        // Without a reset time both leave out the countdown and its gap.
        double height = titleHeight() + Theme::usage.windowSpacing + Theme::usage.barHeight;
        if (!m_countdown.isEmpty()) {
            height += Theme::usage.windowSpacing + QFontMetricsF(OverlayStyle::caption()).height();
        }
        setFixedHeight(int(std::ceil(height)));
        const QString tip = UsagePage::resetToolTip(window.resetsAt);
        // The plain text is turned into rich text that does not wrap. An empty tip is passed as an
        // empty string, so that no tooltip shows at all.
        setToolTip(tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap));
        QStringList parts{TextLabel::outsideLine(window.title), percent()};
        if (!m_countdown.isEmpty()) {
            parts << m_countdown;
        }
        TextLabel::setAccessibleName(*this, parts.join(' '));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF titleBox(0, 0, width(), titleHeight());
        const QFont percentFont = semibold(Theme::usage.percentSize);
        // The percentage is measured first and keeps its full width; the title gets what remains
        // less a gap and is elided to fit.
        const double percentWidth = TabularDigits::width(percentFont, percent());
        painter.setFont(OverlayStyle::body());
        painter.setPen(Theme::palette.primary.color());
        const QString title = QFontMetricsF(OverlayStyle::body())
                                  .elidedText(TextLabel::outsideLine(m_window.title), Qt::ElideRight,
                                              width() - percentWidth - Theme::usage.titleGap);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, title);
        painter.setFont(percentFont);
        painter.setPen(UsageRingsSummary::percentColor(m_window.remaining));
        TabularDigits::draw(painter, titleBox, Qt::AlignRight | Qt::AlignBottom, percent());

        const QRectF bar(0, titleBox.bottom() + Theme::usage.windowSpacing, width(), Theme::usage.barHeight);
        QPainterPath track;
        track.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        painter.fillPath(track, Theme::usage.barTrack.color());
        // Clamped so that a value outside 0 to 100 cannot draw past the track: 37 on a bar 200
        // wide fills 74, while 130 fills the full 200.
        const double share = std::clamp(m_window.remaining / 100.0, 0.0, 1.0);
        // Nothing is filled at zero, which leaves the bare track.
        if (share > 0) {
            QPainterPath filled;
            filled.addRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * share, bar.height())), bar.height() / 2,
                                  bar.height() / 2);
            painter.fillPath(filled, barTint(m_id, m_window.remaining));
        }
        if (!m_countdown.isEmpty()) {
            const QRectF line(0, bar.bottom() + Theme::usage.windowSpacing, width(),
                              QFontMetricsF(OverlayStyle::caption()).height());
            painter.setFont(OverlayStyle::caption());
            painter.setPen(Theme::palette.secondary.color());
            TabularDigits::draw(painter, line, Qt::AlignLeft | Qt::AlignVCenter, m_countdown);
        }
    }

private:
    [[nodiscard]] QString percent() const { return QString::number(m_window.remaining) + '%'; }
    [[nodiscard]] static double titleHeight()
    {
        // The title and the percentage share one line in different fonts, so the taller font sets
        // its height. The constructor and paintEvent() both use this, which keeps the reserved and
        // the painted height equal.
        return std::max(QFontMetricsF(OverlayStyle::body()).height(),
                        QFontMetricsF(semibold(Theme::usage.percentSize)).height());
    }

    QString m_id;
    UsageWindow m_window;
    QString m_countdown;
};

// A provider's card: header, its windows separated by dividers, and its note.
class ProviderCard final : public CardBox {
public:
    ProviderCard(const ProviderUsage& row, const QDateTime& now, QWidget* parent) : CardBox(Theme::usage.card, parent)
    {
        setObjectName(row.id);
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        const int padding = int(Theme::usage.card.padding);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->setSpacing(0);
        layout->addWidget(new ProviderHeader(row, this));
        layout->addSpacing(int(Theme::usage.cardHeaderBottom));
        for (qsizetype i = 0; i < row.windows.size(); ++i) {
            // Dividers go between windows, not around them: three windows get two dividers, a
            // single one none.
            if (i > 0) {
                layout->addSpacing(int(Theme::usage.dividerPadding));
                layout->addWidget(new PanelDivider(this));
                layout->addSpacing(int(Theme::usage.dividerPadding));
            }
            layout->addWidget(new WindowBlock(row.id, row.windows[i], now, this));
        }
        if (row.note) {
            layout->addSpacing(int(Theme::usage.noteTop));
            layout->addWidget(new Line(TextLabel::outsideLine(*row.note), OverlayStyle::caption(),
                                       Theme::palette.secondary.color(), this,
                                       QStringLiteral("arrow.counterclockwise.circle")));
        }
    }
};

} // namespace

UsagePage::UsagePage(const QList<ProviderUsage>& rows, std::function<void()> back, std::function<void()> connections,
                     QWidget* parent)
    : QWidget(parent), m_rows(rows), m_goBack(std::move(back)), m_now(platform::now()), m_scroll(new PanelScrollArea(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The page must be able to hold the keyboard focus for keyPressEvent() to see Escape.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(Theme::usage.spacing));

    auto* header = new QHBoxLayout;
    const int paddingX = int(Theme::usage.paddingX);
    header->setContentsMargins(paddingX, 0, paddingX, 0);
    m_back = new PanelTextButton(QStringLiteral("Agents"), OverlayStyle::label(), Theme::palette.accentText.color(),
                                 [this] {
                                     if (m_goBack) {
                                         m_goBack();
                                     }
                                 },
                                 this);
    m_back->setSymbol(QStringLiteral("chevron.left"));
    m_back->setAccessibleName(QStringLiteral("Back to agents"));
    header->addWidget(m_back, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(new CircleIconButton(QStringLiteral("gearshape"), QStringLiteral("Connections"), std::move(connections), this),
                      0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto* title = new PanelTitle(QStringLiteral("Usage"), QStringLiteral("Allowance left \u00B7 refreshes every 30 seconds"), this);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(paddingX, 0, paddingX, 0);
    titleRow->addWidget(title);
    layout->addLayout(titleRow);

    layout->addWidget(m_scroll, 1);
    // The first content is built at once, so the page has its cards and can be measured before the
    // timer first fires. rebuild() relies on m_scroll, which exists by now.
    rebuild();
    m_timeline = FrameTicker::shared().subscribe(Theme::usage.redraw, this, [this] {
        // The time is renewed before rebuilding, since the cards take their countdowns from m_now
        // and not from the clock.
        m_now = platform::now();
        rebuild();
    });
}

UsagePage::~UsagePage() { FrameTicker::shared().unsubscribe(m_timeline); }

QString UsagePage::usageFileShellPath()
{
    // The variables are left for the shell to expand when the command runs: an unset or empty
    // XDG_DATA_HOME falls back to .local/share in the home directory.
    return QStringLiteral("${XDG_DATA_HOME:-$HOME/.local/share}/Skelbrune/usage/claude.json");
}

QString UsagePage::statusLineSetting()
{
    // The path goes in twice, for making its directory and for writing the file. The backslashes
    // escape the quotes for JSON; once parsed, the shell sees mkdir -p "$(dirname "PATH")" && cat
    // > "PATH", whose quotes keep a path with spaces in one piece. The result is one member to put
    // inside a settings object, without outer braces.
    const QString path = usageFileShellPath();
    return QStringLiteral(R"("statusLine": { "type": "command", "command": "mkdir -p \"$(dirname \")") + path +
           QStringLiteral(R"(\")\" && cat > \")") + path + QStringLiteral(R"(\"" })");
}

QString UsagePage::abbreviatedDateFormat(const QLocale& locale)
{
    // The locale's long date without the weekday and with the month's short name ("MMM d, yyyy" in the
    // US, "d. MMM yyyy" in Germany): Qt has no abbreviated style of its own.
    static const QRegularExpression weekday(QStringLiteral("[,\\s]*\\bdddd?\\b[,.]?\\s*"));
    static const QRegularExpression ends(QStringLiteral("^[,\\s]+|[,\\s]+$"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The pattern matches three or four d's, so the day number (d or dd) stays. "dddd, MMMM d,
    // yyyy" becomes " MMMM d, yyyy" here, then " MMM d, yyyy", and the last step trims the leading
    // space. The trim also takes off a comma left at the end when the weekday stood last.
    format.replace(weekday, QStringLiteral(" "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.remove(ends);
}

// Without a reset time the result is empty, which WindowBlock takes to mean no tooltip.
QString UsagePage::resetToolTip(const std::optional<QDateTime>& resetsAt)
{
    if (!resetsAt) {
        return {};
    }
    const QLocale locale;
    // Converted before the date is taken, as the day itself can differ: 23:30 UTC is 01:30 on the
    // next day two hours further east.
    const QDateTime local = resetsAt->toLocalTime();
    return QStringLiteral("Resets ") + locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

void UsagePage::setRows(const QList<ProviderUsage>& rows)
{
    // Equal rows leave the widgets in place, so a refresh that brings nothing new does not replace
    // the content.
    if (rows == m_rows) {
        return;
    }
    m_rows = rows;
    rebuild();
}

// Adds up the layout's items with a spacing before each but the first: the header, the title row
// and the scroll area make three parts and two spacings.
int UsagePage::shownHeight(int width) const
{
    QLayout* column = layout();
    int height = 0;
    for (int i = 0; i < column->count(); ++i) {
        QLayoutItem* item = column->itemAt(i);
        int part = 0;
        if (item->widget() == m_scroll) {
            // The scroll area is measured by its content, because its own size hint does not say
            // how tall it would have to be to show everything without scrolling.
            part = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
        } else {
            part = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        }
        height += part + (i > 0 ? column->spacing() : 0);
    }
    return height;
}

int UsagePage::shownHeight(const QList<ProviderUsage>& rows, int width)
{
    // Builds a throwaway page with empty callbacks and measures that, so the result follows the
    // real layout. The page subscribes to the ticker like any other and its destructor ends that
    // again. As it creates widgets, it has to run on the GUI thread.
    const UsagePage page(rows, {}, {});
    return page.shownHeight(width);
}

QStringList UsagePage::cardIDs() const
{
    QStringList ids;
    for (const ProviderUsage& row : m_rows) {
        // The same test by which rebuild() chooses between a card and the unreported names; the
        // two must stay alike for these ids to match the cards shown.
        if (!row.windows.isEmpty()) {
            ids << row.id;
        }
    }
    return ids;
}

void UsagePage::rebuild()
{
    // Read before the content is exchanged and set again at the end; otherwise each tick of the
    // timer could throw the reader back to the top.
    const int scrollY = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, int(Theme::usage.contentPaddingY), 0, int(Theme::usage.contentPaddingY));
    layout->setSpacing(int(Theme::usage.contentSpacing));
    QStringList unreported;
    bool claudeUnreported = false;
    for (const ProviderUsage& row : std::as_const(m_rows)) {
        // A provider without windows gets no card, so its plan and note are not shown either, just
        // its name in the closing block.
        if (row.windows.isEmpty()) {
            unreported << row.name;
            claudeUnreported = claudeUnreported || providerOfProgram(row.id) == AgentProvider::claude;
            continue;
        }
        layout->addWidget(new ProviderCard(row, m_now, content));
    }
    m_unreported = unreported.join(QStringLiteral(" \u00B7 "));
    // The button belongs to the content being replaced. Cleared here, the pointer stays null when
    // the new content has no such button, and copySetting() checks for that.
    m_copy = nullptr;
    if (!unreported.isEmpty()) {
        auto* block = new QVBoxLayout;
        const int paddingX = int(Theme::usage.paddingX);
        block->setContentsMargins(paddingX, 0, paddingX, 0);
        block->setSpacing(int(Theme::usage.unreportedSpacing));
        block->addWidget(new Line(QStringLiteral("Not reported"), semibold(Theme::usage.unreportedTitleSize),
                                  Theme::palette.secondary.color(), content));
        // The names tell the user which providers to set up, so they read as the title does.
        block->addWidget(new Line(m_unreported, OverlayStyle::metadata(), Theme::palette.secondary.color(), content));
        if (claudeUnreported) {
            // The label comes from m_copied, which the page keeps, so a button made by a later
            // rebuild still reads "Copied".
            m_copy = new PanelTextButton(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy Claude status line setting"),
                                         OverlayStyle::metadata(), Theme::palette.primary.color(), [this] { copySetting(); },
                                         content);
            m_copy->setLook(PanelTextButton::Look::bordered);
            m_copy->setToolTip(Qt::convertFromPlainText(
                QStringLiteral("Add to ~/.claude/settings.json so Claude Code saves its usage for Skelbrune."),
                Qt::WhiteSpaceNoWrap));
            block->addWidget(m_copy, 0, Qt::AlignLeft);
        }
        layout->addLayout(block);
    }
    layout->addStretch(1);
    m_scroll->setContent(content);
    m_content = content;
    // The scroll bar limits the value to its range, so content that has become shorter ends up at
    // its new end.
    m_scroll->verticalScrollBar()->setValue(scrollY);
}

void UsagePage::copySetting()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(statusLineSetting());
    // Remembered for the buttons of later rebuilds; the one shown now is relabelled directly
    // below, without waiting for the next tick.
    m_copied = true;
    if (m_copy) {
        m_copy->setLabel(QStringLiteral("Copied"));
        m_copy->setAccessibleName(QStringLiteral("Copied"));
    }
}

void UsagePage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_goBack) {
            m_goBack();
        }
        // Accepted even when there is no back action, so Escape does not travel on to a parent
        // widget. Other keys take the usual way through QWidget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
