/*
 * Guides the user to the agents' lights and turns the page to its found state once the panel is
 * visible. The first showEvent() starts the search by setting m_started; until then the model's
 * visibility signal is ignored. setFound() does its work once: it lays the page out anew, uses
 * SwapLook effects to draw each piece where it stood before, and lets one spring carry them all to
 * rest. The finish callback is then scheduled, while skip() calls it directly and does nothing
 * once m_found is set. The model is held weakly, and the notch highlight is cleared on every way
 * out of the search.
 */
#include "onboarding/TryItPage.h"

#include "ui/CentredLines.h"
#include "onboarding/EdgeDemo.h"
#include "onboarding/MorphingMascot.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingPlacement.h"
#include "onboarding/OnboardingStyle.h"
#include "services/SkelbruneModel.h"
#include "ui/OverlayStyle.h"
#include "ui/PictureEffect.h"
#include "ui/TextLabel.h"
#include "ui/Transition.h"
#include "ui/Symbols.h"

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

// How one piece of the page is drawn while the found state springs in: faded, scaled about its centre and
// moved from where it stood, reaching at most `reach` points past its bounds.
class SwapLook final : public PictureEffect {
public:
    SwapLook(QWidget& piece, double reach) : PictureEffect(piece), m_reach(reach) {}

    void set(double opacity, double scale, QPointF shift)
    {
        m_opacity = opacity;
        m_scale = scale;
        m_shift = shift;
        wake();
    }
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] QPointF shift() const { return m_shift; }

protected:
    // The effect may draw only inside this rectangle, so a piece that moves or grows past its own
    // bounds needs the reach added or it would be cut off.
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override
    {
        return rect.adjusted(-m_reach, -m_reach, m_reach, m_reach);
    }

    // Exact comparison is enough here, because the swap ends with place(1), which multiplies each
    // shift by zero.
    [[nodiscard]] bool atRest() const override { return m_opacity >= 1 && m_scale == 1 && m_shift.isNull(); }

    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override
    {
        if (m_opacity <= 0) {
            return;
        }
        // Moving the origin to the centre, scaling and moving back keeps the centre fixed: with
        // the centre at x 50 and scale 0.8, a point at 100 lands at 90. The shift is added before
        // the scaling, so it is not scaled itself.
        const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
        painter.setOpacity(painter.opacity() * std::min(m_opacity, 1.0));
        painter.translate(centre + m_shift);
        painter.scale(m_scale, m_scale);
        painter.translate(-centre);
        painter.drawPixmap(offset, picture);
    }

private:
    double m_reach;
    double m_opacity = 1;
    double m_scale = 1;
    QPointF m_shift;
};

// The mascot with a check mark at its lower right: the found state's art.
class FoundArt final : public QWidget {
public:
    FoundArt() : m_mascot(new MorphingMascot(OnboardingStyle::tryIt.mascot, this))
    {
        const double badge = Symbols::side(OnboardingStyle::tryIt.badgeSize);
        // The badge sticks out only at the right, but the same room is added on both sides so that
        // the mascot stays in the middle.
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
        // The box overhangs the square's lower right corner by badgeRight and badgeDown. With a
        // side of 20, a corner at (100, 100) and overhangs of 4 and 2, it runs from (84, 82) to
        // (104, 102).
        const QRectF box(square.bottomRight() - QPointF(side, side)
                             + QPointF(OnboardingStyle::tryIt.badgeRight, OnboardingStyle::tryIt.badgeDown),
                         QSizeF(side, side));
        // The disc is 60% of the badge wide and lies under the symbol, so gaps in the symbol show
        // white.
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
        // Starting a running hint changes nothing, so the swing does not jump back to its
        // beginning.
        if (!m_frames) {
            m_started = platform::now();
            m_frames = FrameTicker::shared().subscribe(OnboardingStyle::mascot.frame, this, [this] { update(); });
        }
    }
    // With the subscription back at 0, offset() returns 0 and the arrow is drawn at its resting
    // place.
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
        // Time is counted in half swings and folded into a triangle wave. With halves of 0.7 s,
        // 0.91 s gives t 1.3 and x 0.7 on the way back, and 1.75 s gives t 2.5 and x 0.5 on the
        // way out again. Taking the floor keeps `within` from 0 to below 2 even if the clock is
        // set back.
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
        // The arrow's offset is left out of the total, so the text stays still and only the arrow
        // moves.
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
        // SourceIn replaces the colour of what is already there and keeps its alpha. It needs the
        // separate layer: used on the widget directly, it would also recolour the background.
        marks.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The gradient's width includes the full nudge, so it reaches the arrow at its farthest
        // point and its colours stand still while the arrow swings.
        marks.fillRect(rect(), OnboardingStyle::sky(QRectF(left, 0, total + OnboardingStyle::tryIt.nudge, height())));
        marks.end();
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), layer);
    }

private:
    QDateTime m_started;
    FrameTicker::Subscription m_frames = 0;
};

// The pieces are created without a parent; putting them on the stage or into the columns hands
// them to Qt's ownership. The placement is kept as a plain reference and must live until the page
// has first been shown, whereas the model may go earlier.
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
    // On a short screen the block above "Skip for now" scrolls; the button stays in sight.
    const PageColumns columns = pageColumns(*this);
    QVBoxLayout* column = columns.middle;
    m_column = column;
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::tryIt.topGap), QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The demo and the found art share the stage, one over the other, so they can cross-fade.
    m_stage->setFixedHeight(int(OnboardingStyle::tryIt.artHeight));
    m_demo->setParent(m_stage);
    m_foundArt->setParent(m_stage);
    m_foundArt->hide();
    // The stage has no layout of its own, so eventFilter() centres the two arts whenever it is
    // resized.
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
    m_hintSpace = new QSpacerItem(0, int(OnboardingStyle::tryIt.hintSpace), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(m_hintSpace);
    column->addWidget(m_hint);
    // The plate reaches the hint while it shows, else the explanation: the found state hides the hint.
    plateBehind(columns, m_title, {m_explanation, m_hint});
    column->addSpacerItem(
        new QSpacerItem(0, int(OnboardingStyle::tryIt.bottomGap), QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns.below->addWidget(m_skip);

    connect(m_skip, &QAbstractButton::clicked, this, &TryItPage::skip);
    // A panel that becomes visible before the first show is left to showEvent(). Since m_started
    // stays set, one that appears while the page is hidden again does count as found.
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

// The look exists only during the swap. Removing the effect deletes it and empties the QPointer,
// and the piece is then drawn at its plain scale of 1.
double TryItPage::artScale() const { return m_artLook ? m_artLook->scale() : 1; }

double TryItPage::artOpacity() const
{
    // isHidden() asks about the art itself; isVisible() would also be false whenever the whole
    // page is hidden.
    if (m_foundArt->isHidden()) {
        return 0;
    }
    return m_artLook ? std::clamp(m_artLook->opacity(), 0.0, 1.0) : 1;
}

QRectF TryItPage::titleShown() const
{
    // The layout has already put the title in its final place, so the shift is what remains of the
    // way: a place at y 120 with a shift of -20 is drawn at 100.
    return QRectF(m_title->geometry()).translated(m_titleLook ? m_titleLook->shift() : QPointF());
}

QRectF TryItPage::explanationShown() const
{
    return QRectF(m_explanation->geometry()).translated(m_explanationLook ? m_explanationLook->shift() : QPointF());
}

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
    // Set before the window moves and the notch lights up, so a visibility signal raised by either
    // is not ignored. Later shows return above and leave the window where it is.
    m_started = true;
    m_placement.moveBesideNotch();
    if (m_model) {
        m_model->setHighlightNotch(true);
        // A panel that is already open sends no change signal, so it has to be checked for here.
        if (m_model->isPanelVisible()) {
            setFound();
        }
    }
}

// Only the hint and the highlight stop here; a swap under way and the scheduled finish are not
// cancelled.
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
    // Set before anything else, so a further visibility signal or a click on skip during the
    // change returns early. From here demo() gives null.
    m_found = true;
    // Where the pieces stand while searching; the found state's layout is worked out at once, and they
    // spring from there to their new places.
    layout()->activate();
    m_column->activate();
    // The old places must be read after the layouts are brought up to date and before the texts
    // change, since both can move the pieces.
    const QRect stageWas = m_stage->geometry();
    const QRect titleWas = m_title->geometry();
    const QRect explanationWas = m_explanation->geometry();
    m_title->setText(QStringLiteral("You found them."));
    m_explanation->setParagraphs({foundExplanation});
    // The hint leaves the column with its space at once and fades where it stood.
    m_hint->stop();
    // This takes the hint out of the layout only. It remains a child widget with its old geometry,
    // which lets it fade where it stood.
    m_column->removeWidget(m_hint);
    m_hintSpace->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer's new size is not noticed by the layout until it is invalidated; without this,
    // activate() could keep the old places.
    m_column->invalidate();
    m_column->activate();
    const auto moved = [](const QRect& was, const QWidget& piece) {
        return QPointF(0, QRectF(was).center().y() - QRectF(piece.geometry()).center().y());
    };
    // Each value is the old centre minus the new one, vertically: a title going from 300 to 320
    // gets -20 and so starts 20 points above its new place.
    const QPointF stageMoved = moved(stageWas, *m_stage);
    const QPointF titleMoved = moved(titleWas, *m_title);
    const QPointF explanationMoved = moved(explanationWas, *m_explanation);
    // A spring passes its mark a little before it settles.
    const auto reach = [](QPointF shift) { return std::abs(shift.y()) * 1.1 + 2; };

    // The art can be shown before it has an effect, because place(0) makes it transparent before
    // control returns to the event loop and a frame is drawn.
    m_foundArt->show();
    // A shift of 20 points gives a reach of 20 * 1.1 + 2 = 24. The demo and the found art are
    // children of the stage, so its shift carries both; pieces that only fade need no reach.
    auto* stage = new SwapLook(*m_stage, reach(stageMoved));
    auto* demo = new SwapLook(*m_demo, 0);
    m_artLook = new SwapLook(*m_foundArt, reach({}));
    m_titleLook = new SwapLook(*m_title, reach(titleMoved));
    m_explanationLook = new SwapLook(*m_explanation, reach(explanationMoved));
    auto* hint = new SwapLook(*m_hint, 0);
    auto* skip = new SwapLook(*m_skip, 0);
    // The button keeps its room in the layout while it fades, so it is disabled to take no more
    // clicks.
    m_skip->setEnabled(false);

    // One spring carries the swap: the demo, the hint and the button fade out while the mascot grows in, and
    // the rest moves to its new place.
    const QPointer<SwapLook> stageLook(stage);
    const QPointer<SwapLook> demoLook(demo);
    const QPointer<SwapLook> hintLook(hint);
    const QPointer<SwapLook> skipLook(skip);
    // `f` is the spring's progress and may pass 1. Opacity uses the clamped value, while shift and
    // scale follow the overshoot: with a shift of -20 and f at 1.05, the piece stands 1 point
    // beyond its place. The looks are weak pointers, as they can be deleted while this function is
    // still held by the transition.
    const auto place = [=, this](double f) {
        const double shown = std::clamp(f, 0.0, 1.0);
        const auto set = [](const QPointer<SwapLook>& look, double opacity, double scale, double shift) {
            if (look) {
                look->set(opacity, scale, QPointF(0, shift));
            }
        };
        set(stageLook, 1, 1, stageMoved.y() * (1 - f));
        set(demoLook, 1 - shown, 1, 0);
        set(m_artLook, shown, OnboardingStyle::tryIt.artFrom + (1 - OnboardingStyle::tryIt.artFrom) * f, 0);
        set(m_titleLook, 1, 1, titleMoved.y() * (1 - f));
        set(m_explanationLook, 1, 1, explanationMoved.y() * (1 - f));
        set(hintLook, 1 - shown, 1, 0);
        set(skipLook, 1 - shown, 1, 0);
    };
    // Puts every piece back where it stood before the new layout, until the spring's first step.
    place(0);
    const double settle = std::chrono::duration<double>(OnboardingStyle::tryIt.swap).count();
    m_swap.start(OnboardingStyle::tryIt.swap, this, [this, place, settle](double x) {
        // `x` is the share of the duration, so x * settle is the time in seconds that the spring
        // expects. The last step uses exactly 1, because a spring may still be slightly off its
        // mark then.
        place(x >= 1 ? 1 : Transition::spring(x * settle, OnboardingStyle::tryIt.swapResponse,
                                               OnboardingStyle::tryIt.swapDamping));
        if (x >= 1) {
            // The demo and the hint are gone now, the demo's loop with it; what stays is drawn plainly.
            m_demo->hide();
            m_hint->hide();
            // Removing the effects also empties m_artLook, m_titleLook and m_explanationLook, so
            // the getters fall back to the plain geometry. The skip button is left out: its effect
            // stays at opacity 0 and keeps it unseen in its place.
            for (QWidget* piece : {m_stage, static_cast<QWidget*>(m_foundArt), static_cast<QWidget*>(m_title),
                                   static_cast<QWidget*>(m_explanation)}) {
                piece->setGraphicsEffect(nullptr);
            }
        }
    });
    clearHighlight();
    // Guarded by the page: a tour reopened meanwhile has a new page, and this one's end is dropped.
    platform::Clock::shared().schedule(OnboardingStyle::tryIt.finishDelay, this, [this] {
        // Calling an empty std::function throws, so a page made without a callback just stays in
        // the found state.
        if (m_finish) {
            m_finish();
        }
    });
}

bool TryItPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stage && event->type() == QEvent::Resize) {
        // Both arts are placed, even a hidden one, so the found art is already centred when it
        // appears: 180 points wide on a stage of 400, it goes to x 110.
        for (QWidget* art : {static_cast<QWidget*>(m_demo), static_cast<QWidget*>(m_foundArt)}) {
            art->move((m_stage->width() - art->width()) / 2, (m_stage->height() - art->height()) / 2);
        }
    }
    // The event is only watched; the base class's answer lets the stage handle its resize as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void TryItPage::skip()
{
    // Once found, the scheduled call ends the tour, and skipping must not add a second one.
    if (m_found) {
        return;
    }
    // The highlight goes first because the callback may end the page; nothing of the page is used
    // after it.
    clearHighlight();
    if (m_finish) {
        m_finish();
    }
}
