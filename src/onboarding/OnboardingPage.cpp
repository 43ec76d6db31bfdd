#include "onboarding/OnboardingPage.h"

#include "onboarding/OnboardingStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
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

} // namespace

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(OnboardingStyle::page.sidePadding), 0, int(OnboardingStyle::page.sidePadding),
                               int(OnboardingStyle::page.bottomPadding));
    layout->setSpacing(0);

    QWidget* artArea = centred(art, this);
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
    layout->addSpacing(int(OnboardingStyle::page.minimumGap));
    if (buttons) {
        buttons->setParent(this);
        layout->addWidget(buttons);
    }
}

void OnboardingPage::setSubtitle(const QString& subtitle) { m_subtitle->setText(subtitle); }
