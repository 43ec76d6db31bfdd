#include "onboarding/TryItPage.h"

#include "onboarding/CentredLines.h"
#include "onboarding/EdgeDemo.h"
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "services/SkelbruneModel.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"
#include "ui/Symbols.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

const QString searchingExplanation = QStringLiteral(
    "The glowing lights on the right edge of your screen. Move your pointer onto them, or click them.");
const QString foundExplanation =
    QStringLiteral("That's where your agents live. Hover the lights whenever you want them.");

} // namespace

// The mascot with a check mark at its lower right: the found state's art.
class FoundArt final : public QWidget {
public:
    FoundArt() : m_mascot(new MorphingMascot(OnboardingStyle::tryIt.mascot, this))
    {
        const double badge = Symbols::side(OnboardingStyle::tryIt.badgeSize);
        setFixedSize(int(OnboardingStyle::tryIt.mascot + 2 * (badge / 2 + OnboardingStyle::tryIt.badgeRight)),
                     int(OnboardingStyle::tryIt.artHeight));
        m_mascot->move((width() - m_mascot->width()) / 2, (height() - m_mascot->height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = Symbols::side(OnboardingStyle::tryIt.badgeSize);
        const QRectF square(m_mascot->pos().x(), m_mascot->pos().y() + OnboardingStyle::mascot.bob,
                            OnboardingStyle::tryIt.mascot, OnboardingStyle::tryIt.mascot);
        const QRectF box(square.bottomRight() - QPointF(side, side)
                             + QPointF(OnboardingStyle::tryIt.badgeRight, OnboardingStyle::tryIt.badgeDown),
                         QSizeF(side, side));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box.center(), side * 0.3, side * 0.3);
        Symbols::draw(painter, QStringLiteral("checkmark.circle.fill"), box, Theme::palette.systemGreen.color());
    }

private:
    MorphingMascot* m_mascot;
};

// "They're just there" and an arrow that swings 8 points right and back, in the tour's gradient.
class NudgeHint final : public QWidget {
public:
    NudgeHint()
    {
        setFixedHeight(int(std::ceil(Symbols::side(OnboardingStyle::tryIt.hintSize))));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    ~NudgeHint() override { stop(); }

    void start()
    {
        if (!m_frames) {
            m_started = platform::now();
            m_frames = FrameTicker::shared().subscribe(OnboardingStyle::mascot.frame, this, [this] { update(); });
        }
    }
    void stop()
    {
        FrameTicker::shared().unsubscribe(m_frames);
        m_frames = 0;
    }
    [[nodiscard]] bool isRunning() const { return m_frames != 0; }
    // Forever eased out and back over 0.7 s each way.
    [[nodiscard]] double offset() const
    {
        if (!m_frames) {
            return 0;
        }
        const double half = std::chrono::duration<double>(OnboardingStyle::tryIt.nudgeHalf).count();
        const double t = double(m_started.msecsTo(platform::now())) / 1000 / half;
        const double within = t - 2 * std::floor(t / 2);
        const double x = within <= 1 ? within : 2 - within;
        return OnboardingStyle::tryIt.nudge * Transition::easeInOut(x);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QString text = QStringLiteral("They're just there");
        const QFont font = OnboardingStyle::system(OnboardingStyle::tryIt.hintSize, QFont::Medium);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
        const double arrow = Symbols::side(OnboardingStyle::tryIt.hintSize);
        const double total = textWidth + OnboardingStyle::tryIt.hintSpacing + arrow;
        const double left = (width() - total) / 2;

        // White marks first, then the gradient kept only where they are.
        QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(devicePixelRatioF());
        layer.fill(Qt::transparent);
        QPainter marks(&layer);
        marks.setRenderHint(QPainter::Antialiasing);
        marks.setFont(font);
        marks.setPen(Qt::white);
        marks.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        Symbols::draw(marks, QStringLiteral("arrow.right"),
                      QRectF(left + textWidth + OnboardingStyle::tryIt.hintSpacing + offset(), (height() - arrow) / 2,
                             arrow, arrow),
                      Qt::white);
        marks.setCompositionMode(QPainter::CompositionMode_SourceIn);
        marks.fillRect(rect(), OnboardingStyle::sky(QRectF(left, 0, total + OnboardingStyle::tryIt.nudge, height())));
        marks.end();
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), layer);
    }

private:
    QDateTime m_started;
    FrameTicker::Subscription m_frames = 0;
};

TryItPage::TryItPage(SkelbruneModel& model, OnboardingPlacement& placement, std::function<void()> finish,
                     QWidget* parent)
    : QWidget(parent), m_model(&model), m_placement(placement), m_finish(std::move(finish)), m_stage(new QWidget),
      m_demo(new EdgeDemo), m_foundArt(new FoundArt),
      m_title(TextLabel::plain(QStringLiteral("Now, find your agents"), {}, Theme::palette.primary.color())),
      m_explanation(new CentredLines({searchingExplanation},
                                     OnboardingStyle::system(OnboardingStyle::tryIt.explanationSize),
                                     OnboardingStyle::tryIt.explanation.color(), OnboardingStyle::tryIt.lineSpacing)),
      m_hint(new NudgeHint), m_skip(new OnboardingButton(QStringLiteral("Skip for now"), false))
{
    const OnboardingStyle::Page& page = OnboardingStyle::page;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(page.sidePadding), 0, int(page.sidePadding), int(page.bottomPadding));
    column->setSpacing(0);
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::tryIt.topGap), QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The demo and the found art share the stage, one over the other, so they can cross-fade.
    m_stage->setFixedHeight(int(OnboardingStyle::tryIt.artHeight));
    m_demo->setParent(m_stage);
    m_foundArt->setParent(m_stage);
    m_foundArt->hide();
    m_stage->installEventFilter(this);
    column->addWidget(m_stage);

    column->addSpacing(int(OnboardingStyle::tryIt.titleSpace));
    QFont title = OverlayStyle::serif(OnboardingStyle::tryIt.titleSize);
    title.setLetterSpacing(QFont::AbsoluteSpacing, OnboardingStyle::tryIt.titleTracking);
    m_title->setFont(title);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(int(OnboardingStyle::tryIt.explanationSpace));
    column->addWidget(m_explanation);
    column->addSpacing(int(OnboardingStyle::tryIt.hintSpace));
    column->addWidget(m_hint);
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::tryIt.bottomGap), QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_skip);

    connect(m_skip, &QAbstractButton::clicked, this, &TryItPage::skip);
    connect(&model, &SkelbruneModel::isPanelVisibleChanged, this, [this] {
        if (m_model && m_model->isPanelVisible() && m_started) {
            setFound();
        }
    });
}

TryItPage::~TryItPage() { clearHighlight(); }

QString TryItPage::title() const { return m_title->text(); }

QString TryItPage::explanation() const { return m_explanation->text(); }

EdgeDemo* TryItPage::demo() const { return m_found ? nullptr : m_demo; }

double TryItPage::nudge() const { return m_hint->offset(); }

bool TryItPage::isNudging() const { return m_hint->isRunning(); }

void TryItPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_found) {
        m_hint->start();
    }
    if (m_started) {
        // Hiding cleared the highlight; the user is still searching, so the notch pulses again.
        if (!m_found && m_model) {
            m_model->setHighlightNotch(true);
        }
        return;
    }
    m_started = true;
    m_placement.moveBesideNotch();
    if (m_model) {
        m_model->setHighlightNotch(true);
        if (m_model->isPanelVisible()) {
            setFound();
        }
    }
}

void TryItPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_hint->stop();
    clearHighlight();
}

void TryItPage::clearHighlight()
{
    if (m_model) {
        m_model->setHighlightNotch(false);
    }
}

void TryItPage::setFound()
{
    if (m_found) {
        return;
    }
    m_found = true;
    m_foundArt->show();
    auto* demoFade = new QGraphicsOpacityEffect(m_demo);
    m_demo->setGraphicsEffect(demoFade);
    auto* artFade = new QGraphicsOpacityEffect(m_foundArt);
    artFade->setOpacity(0);
    m_foundArt->setGraphicsEffect(artFade);
    m_title->setText(QStringLiteral("You found them."));
    m_explanation->setParagraphs({foundExplanation});
    m_hint->stop();
    m_hint->hide();
    auto* skipFade = new QGraphicsOpacityEffect(m_skip);
    m_skip->setGraphicsEffect(skipFade);
    m_skip->setEnabled(false);
    // One spring carries the swap: the demo and the button fade out while the mascot fades in.
    QPointer<QGraphicsOpacityEffect> demo(demoFade);
    QPointer<QGraphicsOpacityEffect> art(artFade);
    QPointer<QGraphicsOpacityEffect> skip(skipFade);
    m_swap.start(OnboardingStyle::tryIt.swap, this, [this, demo, art, skip](double x) {
        const double f = x >= 1 ? 1 : std::clamp(Transition::spring(x * 0.8, 0.45, 0.8), 0.0, 1.0);
        for (const auto& [effect, opacity] : {std::pair{demo, 1 - f}, std::pair{art, f}, std::pair{skip, 1 - f}}) {
            if (effect) {
                effect->setOpacity(opacity);
            }
        }
        if (x >= 1) {
            // The demo is gone now, and its loop with it.
            m_demo->hide();
            m_foundArt->setGraphicsEffect(nullptr);
        }
    });
    clearHighlight();
    // Guarded by the page: a tour reopened meanwhile has a new page, and this one's end is dropped.
    platform::Clock::shared().schedule(OnboardingStyle::tryIt.finishDelay, this, [this] {
        if (m_finish) {
            m_finish();
        }
    });
}

bool TryItPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage && event->type() == QEvent::Resize) {
        for (QWidget* art : {static_cast<QWidget*>(m_demo), static_cast<QWidget*>(m_foundArt)}) {
            art->move((m_stage->width() - art->width()) / 2, (m_stage->height() - art->height()) / 2);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TryItPage::skip()
{
    if (m_found) {
        return;
    }
    clearHighlight();
    if (m_finish) {
        m_finish();
    }
}
