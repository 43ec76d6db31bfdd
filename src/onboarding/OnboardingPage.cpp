#include "onboarding/OnboardingPage.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTheme.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QWidget* centred(QWidget* view, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view) {
        layout->addWidget(view, 0, Qt::AlignCenter);
    }
    return holder;
}

// The scrolling middle of a page. The scroll view makes a column of wrapped text as high as its
// preferred height for the width; the middle asks for its least instead, so the gaps and boxes that may
// give way do so before anything scrolls, and the bar shows only while there is content out of sight.
class PageMiddle final : public QWidget {
public:
    [[nodiscard]] int heightForWidth(int width) const override
    {
        return layout() ? layout()->totalMinimumHeightForWidth(width) : QWidget::heightForWidth(width);
    }
};

} // namespace

PageColumns pageColumns(QWidget& page)
{
    const OnboardingStyle::Page& look = OnboardingStyle::page;
    const int room = Theme::scrollIndicator.width + Theme::scrollIndicator.gap;
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(int(look.sidePadding), 0, int(look.sidePadding) - room, int(look.bottomPadding));
    outer->setSpacing(0);
    auto* middle = new PageMiddle;
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, room, 0);
    column->setSpacing(0);
    auto* scroll = new PanelScrollArea(&page);
    scroll->endOnWholeRows();
    scroll->setContent(middle);
    outer->addWidget(scroll, 1);
    auto* below = new QVBoxLayout;
    below->setContentsMargins(0, 0, room, 0);
    below->setSpacing(0);
    outer->addLayout(below);
    // The indicator takes the room the middle keeps on its right while nothing scrolls.
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, middle, [column, room](int, int most) {
        const int right = most > 0 ? 0 : room;
        if (column->contentsMargins().right() != right) {
            column->setContentsMargins(0, 0, right, 0);
        }
    });
    return {column, below, middle};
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
      m_subtitleBox(new QWidget(this)), m_content(centred(nullptr, this))
{
    const PageColumns columns = pageColumns(*this);
    QVBoxLayout* layout = columns.middle;
    QWidget* middle = columns.middleWidget;

    QWidget* artArea = centred(art, middle);
    artArea->setFixedHeight(int(OnboardingStyle::page.artHeight));
    layout->addWidget(artArea);
    layout->addSpacing(int(OnboardingStyle::page.titleSpace));
    m_title->setText(title);
    layout->addWidget(m_title);
    layout->addSpacing(int(OnboardingStyle::page.subtitleSpace));

    // The box keeps its height for a short subtitle, so the content starts at the same height on every
    // page, and grows with a taller one, which would otherwise run into the content.
    m_subtitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_subtitle->setText(subtitle);
    auto* box = new QVBoxLayout(m_subtitleBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_subtitle);
    box->addStretch(1);
    m_subtitleBox->setMinimumHeight(int(OnboardingStyle::page.subtitleBox));
    layout->addWidget(m_subtitleBox);
    layout->addSpacing(int(OnboardingStyle::page.contentSpace));

    if (content) {
        m_content->layout()->addWidget(content);
    }
    layout->addWidget(m_content);
    layout->addStretch(1);
    // The gap stands outside the scrolling middle, so content cut at its edge never touches the buttons.
    columns.below->addSpacing(int(OnboardingStyle::page.minimumGap));
    if (buttons) {
        buttons->setParent(this);
        columns.below->addWidget(buttons);
    }
}

void OnboardingPage::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // The box takes its new height now, the content moving under it, not turns of the event loop later
    // once the news has climbed through the scrolling middle.
    for (QWidget* widget = m_subtitleBox; widget && widget != this; widget = widget->parentWidget()) {
        if (widget->layout()) {
            widget->layout()->activate();
        }
    }
}
