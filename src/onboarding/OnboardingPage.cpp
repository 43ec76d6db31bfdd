#include "onboarding/OnboardingPage.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/TextLabel.h"
#include "ui/WholeRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// A gap between a page's parts: its full height where the page has the room; on a screen a few points too
// short, the part of it that may give way (the style's share) goes before anything scrolls.
void addGap(QVBoxLayout& column, double gap)
{
    const int givesWay = int(gap * OnboardingStyle::page.gapGivesWay);
    column.addSpacing(int(gap) - givesWay);
    column.addSpacerItem(new QSpacerItem(0, givesWay, QSizePolicy::Minimum, QSizePolicy::Preferred));
}

QWidget* centreIn(QWidget* view, QWidget* holder)
{
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) {
        layout->addWidget(view, 0, Qt::AlignCenter);
    }
    return holder;
}

QWidget* centred(QWidget* view, QWidget* parent) { return centreIn(view, new QWidget(parent)); }

// The art's band across the page: as high as the page's art height where the page has the room; on a short
// screen its blank above and below the art gives way too, never the art itself.
class ArtArea final : public QWidget {
public:
    explicit ArtArea(QWidget* art, QWidget* parent) : QWidget(parent), m_least(art ? art->sizeHint().expandedTo(art->minimumSize()).height() : 0)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        centreIn(art, this);
    }
    [[nodiscard]] QSize sizeHint() const override { return {0, int(OnboardingStyle::page.artHeight)}; }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return {0, std::min(m_least, int(OnboardingStyle::page.artHeight))};
    }

private:
    int m_least;
};

// The scrolling middle of a page. The scroll view makes a column of wrapped text as high as its
// preferred height for the width; the middle asks for its least instead, so the gaps and boxes that may
// give way do so before anything scrolls, and the bar shows only while there is content out of sight.
class PageMiddle final : public QWidget {
public:
    PageMiddle()
    {
        // The plate is the box an edge closes: its padding above its first line and below its last.
        WholeRows::closesAtCut(*this, [this] {
            const OnboardingStyle::Plate& look = OnboardingStyle::plate;
            return WholeRows::Closing{int(look.above), int(look.below), plate().toAlignedRect()};
        });
    }

    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }

    void plateBehind(QWidget* first, const QList<QWidget*>& ends)
    {
        first->installEventFilter(this);
        for (QWidget* end : ends) {
            end->installEventFilter(this);
        }
        m_first = first;
        m_ends.clear();
        for (QWidget* end : ends) {
            m_ends << end;
        }
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The plate follows its text block as it moves or grows, and as what the last one shows comes and goes.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            update();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        // Where the scroll view's whole-row edge cuts the plate, it closes there.
        const QRectF plate = this->plate() & QRectF(WholeRows::shownPart(*this));
        if (plate.isEmpty()) {
            return;
        }
        const OnboardingStyle::Plate& look = OnboardingStyle::plate;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(look.border.color(), 1));
        painter.setBrush(look.fill.color());
        painter.drawRoundedRect(plate.adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
    }

private:
    // The plate behind the text block, whole: from above its first block to below the last shown.
    [[nodiscard]] QRectF plate() const
    {
        if (!m_first || !layout()) {
            return {};
        }
        const OnboardingStyle::Plate& look = OnboardingStyle::plate;
        const double top = m_first->mapTo(this, QPoint(0, 0)).y() - look.above;
        int lowest = m_first->mapTo(this, QPoint(0, m_first->height())).y();
        for (const QPointer<QWidget>& end : std::as_const(m_ends)) {
            if (end && end->isVisibleTo(this)) {
                if (const std::optional<int> shown = shownBottom(*end)) {
                    lowest = std::max(lowest, end->mapTo(this, QPoint(0, *shown)).y());
                }
            }
        }
        const QRect column = layout()->contentsRect();
        return {column.left() - look.across, top, column.width() + 2 * look.across, lowest + look.below - top};
    }

    // The bottom of what `widget` shows: its own for a widget that holds none, else its shown children's;
    // nothing while it holds only hidden ones (a list's box kept for rows still to come, a hidden problem).
    static std::optional<int> shownBottom(const QWidget& widget)
    {
        const QList<QWidget*> children = widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        if (children.isEmpty()) {
            return widget.height();
        }
        std::optional<int> bottom;
        for (const QWidget* child : children) {
            if (!child->isWindow() && child->isVisibleTo(&widget)) {
                bottom = std::max(bottom.value_or(0), child->geometry().bottom() + 1);
            }
        }
        return bottom;
    }

    QPointer<QWidget> m_first;
    QList<QPointer<QWidget>> m_ends;
};

// The subtitle's box: as high as the page's box for it where the page has the room, so the content starts
// at the same height on every page, and higher with a taller subtitle. Its blank below a short subtitle
// may give way: on a short page it goes before anything scrolls. It measures the subtitle at its own
// width, not through a height for width, which a column would never let shrink.
class SubtitleBox final : public QWidget {
public:
    SubtitleBox(QLabel& subtitle, QWidget* parent) : QWidget(parent), m_subtitle(subtitle) { subtitle.setParent(this); }

    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
    [[nodiscard]] QSize sizeHint() const override { return {0, std::max(lines(), int(OnboardingStyle::page.subtitleBox))}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, lines()}; }

    // The subtitle as it reads now, at the top of the box.
    void refit()
    {
        m_subtitle.setGeometry(0, 0, width(), lines());
        if (lines() != m_measured) {
            m_measured = lines();
            updateGeometry();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        refit();
    }

private:
    [[nodiscard]] int lines() const
    {
        return width() > 0 ? m_subtitle.heightForWidth(width()) : m_subtitle.sizeHint().height();
    }

    QLabel& m_subtitle;
    int m_measured = -1;
};

} // namespace

PageColumns pageColumns(QWidget& page)
{
    const OnboardingStyle::Page& look = OnboardingStyle::page;
    const int room = Theme::scrollIndicator.width + Theme::scrollIndicator.gap;
    // The plate's reach past the column comes out of the side padding: the columns keep their places.
    const int across = int(OnboardingStyle::plate.across);
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(int(look.sidePadding) - across, 0, int(look.sidePadding) - room - across,
                              int(look.bottomPadding));
    outer->setSpacing(0);
    auto* middle = new PageMiddle;
    auto* column = new QVBoxLayout(middle);
    // The plate's padding below its last line stands inside the middle, however short the page: a line
    // never ends on the plate's edge.
    const int plateBelow = int(OnboardingStyle::plate.below);
    column->setContentsMargins(across, 0, room + across, plateBelow);
    column->setSpacing(0);
    auto* scroll = new PanelScrollArea(&page);
    scroll->setContent(middle);
    outer->addWidget(scroll, 1);
    auto* below = new QVBoxLayout;
    below->setContentsMargins(across, 0, room + across, 0);
    below->setSpacing(0);
    outer->addLayout(below);
    // The indicator takes the room the middle keeps on its right while nothing scrolls.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, middle, [column, room, across, plateBelow](int, int most) {
        const int right = (most > 0 ? 0 : room) + across;
        if (column->contentsMargins().right() != right) {
            column->setContentsMargins(across, 0, right, plateBelow);
        }
    });
    return {column, below, middle};
}

void plateBehind(const PageColumns& columns, QWidget* first, const QList<QWidget*>& ends)
{
    static_cast<PageMiddle*>(columns.middleWidget)->plateBehind(first, ends);
}

OnboardingTitle::OnboardingTitle(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(font(qRound(OnboardingStyle::page.titleSize))).height());
}

QFont OnboardingTitle::font(int pixelSize)
{
    QFont font = OverlayStyle::serif(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, OnboardingStyle::page.titleTracking);
    return font;
}

int OnboardingTitle::fittedSize(const QString& text, double width)
{
    const int largest = qRound(OnboardingStyle::page.titleSize);
    const int smallest = qRound(OnboardingStyle::page.titleSize * OnboardingStyle::page.titleShrink);
    for (int size = largest; size > smallest; --size) {
        if (QFontMetricsF(font(size)).horizontalAdvance(text) <= width) {
            return size;
        }
    }
    return smallest;
}

void OnboardingTitle::setText(const QString& text)
{
    m_text = text;
    update();
}

QSize OnboardingTitle::sizeHint() const { return {0, height()}; }

void OnboardingTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont drawn = font(fittedSize(m_text, width()));
    painter.setFont(drawn);
    painter.setPen(Theme::palette.primary.color());
    const QString shown = QFontMetricsF(drawn).elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignBottom, shown);
}

OnboardingPage::OnboardingPage(const QString& title, const QString& subtitle, QWidget* art, QWidget* content,
                               QWidget* buttons, QWidget* parent)
    : QWidget(parent), m_title(new OnboardingTitle(this)),
      m_subtitle(TextLabel::plain({}, OnboardingStyle::body(), OnboardingStyle::page.subtitle.color(),
                                  TextLabel::Lines::wrapped, this)),
      m_subtitleBox(new SubtitleBox(*m_subtitle, this)), m_content(centred(nullptr, this))
{
    const PageColumns columns = pageColumns(*this);
    m_columns = columns;
    QVBoxLayout* layout = columns.middle;
    QWidget* middle = columns.middleWidget;

    layout->addWidget(new ArtArea(art, middle));
    addGap(*layout, OnboardingStyle::page.titleSpace);
    m_title->setText(title);
    layout->addWidget(m_title);
    addGap(*layout, OnboardingStyle::page.subtitleSpace);

    // The box keeps its height for a short subtitle, so the content starts at the same height on every
    // page, and grows with a taller one, which would otherwise run into the content.
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setText(subtitle);
    static_cast<SubtitleBox*>(m_subtitleBox)->refit();
    layout->addWidget(m_subtitleBox);
    addGap(*layout, OnboardingStyle::page.contentSpace);

    if (content) {
        m_content->layout()->addWidget(content);
    }
    layout->addWidget(m_content);
    // The plate's padding below the content is the middle's own bottom margin (pageColumns).
    layout->addStretch(1);
    setPlate(nullptr);
    // The gap stands outside the scrolling middle, so content cut at its edge never touches the buttons.
    columns.below->addSpacing(int(OnboardingStyle::page.minimumGap));
    if (buttons) {
        buttons->setParent(this);
        columns.below->addWidget(buttons);
    }
}

void OnboardingPage::setPlate(QWidget* first, QWidget* last)
{
    plateBehind(m_columns, first ? first : m_title, {m_subtitle, last ? last : m_content});
}

void OnboardingPage::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    static_cast<SubtitleBox*>(m_subtitleBox)->refit();
    // The box takes its new height now, the content moving under it, not turns of the event loop later
    // once the news has climbed through the scrolling middle.
    for (QWidget* widget = m_subtitleBox; widget && widget != this; widget = widget->parentWidget()) {
        if (widget->layout()) {
            widget->layout()->activate();
        }
    }
}
