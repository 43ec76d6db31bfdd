/*
 * Draws a small agent indicator on a translucent widget: a glass shape holding an update dot,
 * agent lights or an empty capsule, and an overflow count. Signals from the model, the updates and
 * the preferences reach refresh(), which compares live values with the kept ones and, on a change,
 * has layoutItems() store new boxes and drop the cached picture. paintEvent() then draws the still
 * layer, the lights and the highlight in that order, and ends in syncSprites(), which decides
 * whether sprites turn the spinner instead of the widget. Whatever moves or alters the notch goes
 * through hideSprites(), which hands the current step back.
 */
#include "rail/EdgeNotchView.h"

#include "platform/X11Sprites.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"
#include "services/SkelbruneModel.h"
#include "services/Updates.h"
#include "ui/AccessibleElement.h"
#include "ui/LightStyle.h"
#include "ui/OverlayStyle.h"
#include "ui/PanelTheme.h"
#include "ui/RailTheme.h"
#include "ui/Spring.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QWindow>

#include <cmath>

namespace {

constexpr double emptyHeight = 56;
constexpr double lightPitch = 17;
constexpr double lightsPadding = 18;
constexpr double updateRow = 17;
// Rows beyond this many add no height, so a long list of agents cannot stretch the notch.
constexpr int countedLights = 7;
// A change of the lights settles with a critically damped spring of response 0.35 s, within half a second.
constexpr double lightsResponse = 0.35;
constexpr platform::Millis lightsSettle{500};

bool lightsOn() { return SkelbrunePreferences::shared().boolValue(PreferenceKeys::notchLights); }

QFont countFont()
{
    return OverlayStyle::system(Theme::notch.countSize, QFont::Bold);
}

} // namespace

// The away transition starts at its end value, so a notch built while the rail is out does not
// slide there first. refresh() returns early when there is nothing to show, which is why
// layoutItems() is called once more by hand: the boxes, the outline and the spinner's area must
// exist before the first paint.
EdgeNotchView::EdgeNotchView(SkelbruneModel& model, std::function<void()> open, Updates& updates, QWidget* parent)
    : QWidget(parent), m_model(model), m_open(std::move(open)), m_updates(updates), m_away(model.notchAway() ? 1 : 0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    AccessibleElement::set(*this, QAccessible::Button, {{QStringLiteral("Show agents"), [this] {
                                                            if (m_open) {
                                                                m_open();
                                                            }
                                                        }}});
    connect(&m_model, &SkelbruneModel::agentsChanged, this, &EdgeNotchView::refresh);
    connect(&m_model, &SkelbruneModel::highlightNotchChanged, this, &EdgeNotchView::refresh);
    connect(&m_model, &SkelbruneModel::notchAwayChanged, this, &EdgeNotchView::followAway);
    connect(&m_updates, &Updates::pendingChanged, this, &EdgeNotchView::refresh);
    connect(&SkelbrunePreferences::shared(), &PreferencesStore::changed, this, &EdgeNotchView::refresh);
    refresh();
    layoutItems();
    m_built = true;  // the lights it is built with come in without fading
}

// The tick's callback uses this view, so the subscription must end with it; m_motion is 0 while
// none is held.
EdgeNotchView::~EdgeNotchView() { FrameTicker::shared().unsubscribe(m_motion); }

// Three lights give 17 * 3 + 18 = 69, and a waiting update makes that 86. Seven lights or more
// give 17 * 7 + 18 = 137. With no lights the height is 56, the room for the capsule, and not the
// bare padding.
double EdgeNotchView::heightFor(int lights, bool updatePending)
{
    const double content = lights == 0 ? emptyHeight : lightPitch * std::min(lights, countedLights) + lightsPadding;
    return content + (updatePending ? updateRow : 0);
}

QPainterPath EdgeNotchView::shape(const QRectF& box)
{
    // Rounded all round, then the trailing half squared off.
    QPainterPath rounded;
    rounded.addRoundedRect(box, Theme::notch.radius, Theme::notch.radius);
    QPainterPath trailing;
    trailing.addRect(QRectF(box.center().x(), box.top(), box.width() / 2, box.height()));
    // United and simplified into one contour, so the border drawn by paintBeacon() follows the
    // outside and shows no seam where the two pieces overlap.
    return rounded.united(trailing).simplified();
}

// With the preference off, the rest of the class sees an empty list, the same as having no agents:
// the capsule shows and the height falls back to the empty one.
QList<AgentLight> EdgeNotchView::lights() const { return lightsOn() ? m_model.notchLights() : QList<AgentLight>(); }

// With a limit of six, eight lights give "+2" and six give an empty string, which leaves the count
// out of the item boxes.
QString EdgeNotchView::countText() const
{
    const qsizetype n = lights().size();
    return n > Theme::notch.maxLights ? QStringLiteral("+") + QString::number(n - Theme::notch.maxLights) : QString();
}

bool EdgeNotchView::showsUpdateDot() const { return m_updates.pending().has_value(); }

bool EdgeNotchView::showsBeacon() const { return m_model.highlightNotch(); }

// Follows the model's target and not the transition, so motion stops as soon as the notch begins
// to leave and resumes as soon as it begins to return.
bool EdgeNotchView::animating() const { return !m_model.notchAway(); }

QSize EdgeNotchView::sizeHint() const
{
    return QSizeF(Theme::notch.width, heightFor(int(lights().size()), showsUpdateDot())).toSize();
}

// The order here is a contract: stillLayer(), paintLights() and layoutItems() find their items by
// index in the same order, so a new kind of item has to be added to all of them.
QList<QRectF> EdgeNotchView::itemBoxes() const
{
    const QList<AgentLight> shown = lights();
    QList<QSizeF> sizes;
    if (showsUpdateDot()) {
        sizes.append(QSizeF(Theme::notch.lightFrame, Theme::notch.lightFrame));
    }
    if (shown.isEmpty()) {
        sizes.append(Theme::notch.capsule);
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(shown.size(), Theme::notch.maxLights); ++i) {
        sizes.append(QSizeF(Theme::notch.lightFrame, Theme::notch.lightFrame));
    }
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFontMetricsF metrics(countFont());
        sizes.append(QSizeF(metrics.horizontalAdvance(count), metrics.height()));
    }
    // The gaps lie between items, one fewer than there are items. Three items 10 high with a
    // spacing of 5 take 30 + 10 = 40; in a widget 100 high they start at y = 30, 45 and 60.
    double total = Theme::notch.spacing * double(sizes.size() - 1);
    for (const QSizeF& size : sizes) {
        total += size.height();
    }
    double y = (height() - total) / 2;
    QList<QRectF> boxes;
    for (const QSizeF& size : sizes) {
        boxes.append(QRectF(QPointF((width() - size.width()) / 2, y), size));
        y += size.height() + Theme::notch.spacing;
    }
    return boxes;
}

void EdgeNotchView::refresh()
{
    const QString summary = m_model.notchSummary();
    // The tooltip takes rich text, so the summary is converted first and characters such as "<"
    // show as they are.
    setToolTip(Qt::convertFromPlainText(summary, Qt::WhiteSpaceNoWrap));
    setAccessibleName(QStringLiteral("Skelbrune. ") + summary);
    const bool beaconChanged = showsBeacon() != m_beaconShown;
    if (beaconChanged) {
        m_beaconShown = showsBeacon();
        m_beaconStart = platform::now();  // each showing starts from off
    }
    // The hub reports every poll; most change nothing the notch shows.
    const bool lightsChanged = lights() != m_shown;
    // The count needs no test of its own, since it follows from the number of lights.
    if (!beaconChanged && !lightsChanged && showsUpdateDot() == m_updateDotShown) {
        return;
    }
    // The lights that were shown fade out as the new ones fade in.
    const bool fade = lightsChanged && m_built;
    // Must be taken before layoutItems(), which replaces the kept lights and boxes that this
    // picture is painted from.
    QPixmap leaving = fade ? lightsLayer(devicePixelRatioF()) : QPixmap();
    updateGeometry();
    layoutItems();
    updateMotion();
    if (fade) {
        m_leaving = std::move(leaving);
        // Starting from 0 on each change lets the new lights come in from nothing, while
        // paintEvent() uses the remainder, 1 minus this value, for the old picture.
        m_lightsIn.jumpTo(0);
        QEasingCurve spring;
        spring.setCustomType(springEasing<lightsResponse, 1.0, lightsSettle.count()>);
        m_lightsIn.animateTo(1, lightsSettle, spring, *this);
    }
    update();
}

void EdgeNotchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

// Brings everything derived from the lights and the size up to date in one go, then voids what was
// drawn from the old values: the still layer is rebuilt at the next paint, and the sprite frames
// before they are next played.
void EdgeNotchView::layoutItems()
{
    m_shown = lights();
    m_updateDotShown = showsUpdateDot();
    m_count = countText();
    m_boxes = itemBoxes();
    m_outline = shape(QRectF(rect()));
    m_still = QPixmap();
    m_spritesBuilt = false;
    hideSprites();
    // The spinners' frames, which sit together (the lights are sorted by kind): a working light's step
    // repaints only those, and one sprite covers them all.
    QRectF spinning;
    // Lights come after the update dot when there is one. The capsule needs no place here, because
    // it shows only when there are no lights and the loop then does not run.
    const qsizetype first = showsUpdateDot() ? 1 : 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(m_shown.size(), Theme::notch.maxLights); ++i) {
        if (m_shown[i] == AgentLight::working && first + i < m_boxes.size()) {
            spinning = spinning.united(m_boxes[first + i]);
        }
    }
    // Two working frames spanning y 30 to 40 and 45 to 55 join into 30 to 55, and the margin makes
    // that 29 to 56.
    m_spinnerArea = spinning.isEmpty() ? QRectF() : spinning.adjusted(-1, -1, 1, 1);
    m_spinner.setArea(m_spinnerArea.toAlignedRect());
}

void EdgeNotchView::followAway()
{
    // The sprites stand at a fixed place in the window and do not follow the painter's shrinking
    // and sliding, so the widget takes the spinner back before the notch moves.
    hideSprites();
    QEasingCurve spring;
    spring.setCustomType(
        springEasing<Theme::notch.awayResponse, Theme::notch.awayDamping, Theme::notch.awaySettle.count()>);
    m_away.animateTo(m_model.notchAway() ? 1 : 0, Theme::notch.awaySettle, spring, *this);
    updateMotion();
}

// The ring pulses while a needs-you light shows and the notch is in place; it restarts from the dot
// each time that begins. The spinner runs for a working light in the same case.
void EdgeNotchView::updateMotion()
{
    // Lights folded into the count are left out, so a hidden working or needs-you light keeps no
    // timer going.
    const QList<AgentLight> shown = m_shown.mid(0, Theme::notch.maxLights);
    const bool reduce = FrameTicker::shared().reduceMotion();
    const bool ring = animating() && !reduce && shown.contains(AgentLight::needsYou);
    if (ring && !m_ringRunning) {
        m_ringStart = platform::now();
    }
    m_ringRunning = ring;
    m_spinning = animating() && shown.contains(AgentLight::working);
    // m_spinning is already updated at this point, and hideSprites() passes it on, so the widget's
    // spinner is not restarted when nothing is left to turn.
    if (!m_spinning) {
        hideSprites();
    }
    // One spinner runs at a time: while the sprites are shown, the widget's own stays stopped.
    m_spinner.setRunning(m_spinning && !(m_sprites && m_sprites->isShown()), *this);
    // The ring and the beacon share one subscription, held while either moves. Under reduced
    // motion neither needs ticks: the ring keeps phase 0 and the beacon stays fully on.
    const bool motion = ring || (m_beaconShown && !reduce);
    if (motion && m_motion == 0) {
        m_motion = FrameTicker::shared().subscribe(Theme::animationFrame, this, [this] { update(); });
    } else if (!motion && m_motion != 0) {
        FrameTicker::shared().unsubscribe(m_motion);
        m_motion = 0;
    }
}

// Runs from 0 towards 1 in each period, fast at first and slower later: half way through the
// period the phase is already 0.75. When the ring is not running, 0 leaves it at the dot's own
// size and at its full opacity.
double EdgeNotchView::ringPhase() const
{
    if (!m_ringRunning) {
        return 0;
    }
    const qint64 period = Theme::notch.ringPulse.count();
    return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(double(m_ringStart.msecsTo(platform::now()) % period) / double(period));
}

double EdgeNotchView::beaconOn() const
{
    if (FrameTicker::shared().reduceMotion()) {
        return 1;
    }
    const qint64 half = Theme::notch.beaconBreath.count();
    // A triangle wave over two halves, up and then down, eased at both ends. With a half of 1000
    // ms, 500 ms gives 0.5, 1000 ms gives 1 and 1500 ms gives 0.5 again.
    const qint64 t = m_beaconStart.msecsTo(platform::now()) % (2 * half);
    const double progress = t < half ? double(t) / double(half) : 1 - double(t - half) / double(half);
    return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
}

void EdgeNotchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double away = m_away.value();
    if (away >= 1) {
        return;
    }
    const QRectF box(rect());
    // Moving and scaling are done about the middle of the right edge, so the notch shrinks towards
    // that side. At away 0.5 it has half its opacity, half the offset, and scales half way between
    // 1 and the away scales.
    const QPointF anchor(box.right(), box.center().y());
    painter.setOpacity(1 - away);
    painter.translate(anchor + QPointF(Theme::notch.awayOffset * away, 0));
    painter.scale(1 - (1 - Theme::notch.awayScaleX) * away, 1 + (Theme::notch.awayScaleY - 1) * away);
    painter.translate(-anchor);
    const qreal ratio = devicePixelRatioF();
    // Also rebuilt when the screen's pixel ratio changes, which alters the size in device pixels
    // without a change of the lights.
    if (m_still.isNull() || m_still.size() != (QSizeF(size()) * ratio).toSize()) {
        m_still = stillLayer(ratio);
    }
    painter.drawPixmap(QPointF(0, 0), m_still);

    const double in = m_lightsIn.value();
    if (in >= 1) {
        m_leaving = QPixmap();
    }
    // The fade of the lights multiplies the opacity set for stepping aside. With the notch in
    // place and the lights a quarter in, the old picture is drawn at 0.75 and the new lights at
    // 0.25.
    const double opacity = painter.opacity();
    if (!m_leaving.isNull()) {
        painter.setOpacity(opacity * (1 - in));
        painter.drawPixmap(QPointF(0, 0), m_leaving);
    }
    painter.setOpacity(opacity * in);
    paintLights(painter, m_spinner.step());
    painter.setOpacity(opacity);
    if (showsBeacon()) {
        paintBeacon(painter, box);
    }
    painter.end();
    // Done after painting, so the sprites take over from a notch that has just been drawn at rest
    // with the same step.
    syncSprites();
}

void EdgeNotchView::paintLights(QPainter& painter, int step) const
{
    const qsizetype first = (showsUpdateDot() ? 1 : 0) + (m_shown.isEmpty() ? 1 : 0);
    for (qsizetype i = 0; i < std::min<qsizetype>(m_shown.size(), Theme::notch.maxLights); ++i) {
        if (first + i < m_boxes.size()) {
            paintLight(painter, m_boxes[first + i], m_shown[i], step);
        }
    }
}

// A sprite frame holds the still layer and the lights at full opacity, so it matches the widget
// only when the notch is in place, no fade is left and no beacon lies over the lights.
bool EdgeNotchView::spritesFit() const
{
    return m_spinning && isVisible() && !m_away.isRunning() && m_away.value() <= 0 &&
           !m_lightsIn.isRunning() && m_leaving.isNull() && !m_beaconShown;
}

void EdgeNotchView::syncSprites()
{
    if (!spritesFit()) {
        hideSprites();
        return;
    }
    QWindow* native = window()->windowHandle();
    // Without a native window there is nothing to place sprites on. The attempt is not marked as
    // made, so a later paint tries again.
    if (native == nullptr) {
        return;
    }
    // Made once, and again for a new native window (the sprites went with the old one).
    if (!m_spritesTried || (m_sprites && native->winId() != m_spritesParent)) {
        if (m_sprites) {
            m_sprites->forgetWindows();
        }
        m_spritesTried = true;
        m_sprites = platform::X11Sprites::over(*native);
        m_spritesParent = native->winId();
        m_spritesBuilt = false;
    }
    if (!m_sprites) {
        return;
    }
    if (!m_spritesBuilt) {
        buildSprites();
    }
    if (!m_sprites->isShown() && m_sprites->count() > 0) {
        // Starts at the step the widget has just painted, so the handover does not jump, and only
        // then is the widget's own spinner stopped.
        m_sprites->play(m_spinner.step(), Theme::spinner.revolution / Theme::spinner.spokes);
        m_spinner.setRunning(false, *this);
    }
}

// The working lights' place, painted at every step exactly as the notch paints it at rest.
void EdgeNotchView::buildSprites()
{
    m_spritesBuilt = true;
    const qreal ratio = devicePixelRatioF();
    if (m_still.isNull() || m_still.size() != (QSizeF(size()) * ratio).toSize()) {
        m_still = stillLayer(ratio);
    }
    const QRect whole(QPoint(0, 0), (QSizeF(size()) * ratio).toSize());
    // From here on the area is in device pixels: at a ratio of 2, a spot at (5, 20) of 18 by 18
    // becomes (10, 40) of 36 by 36. It is cut to the picture's bounds so that each copy lies
    // wholly inside it.
    const QRect place =
        QRectF(m_spinnerArea.topLeft() * ratio, m_spinnerArea.size() * ratio).toAlignedRect().intersected(whole);
    if (place.isEmpty()) {
        // Replaces the earlier frames with none; syncSprites() plays nothing while the count is 0.
        m_sprites->setSprites({}, {});
        return;
    }
    QList<QImage> frames;
    for (int step = 0; step < Theme::spinner.spokes; ++step) {
        QImage rest(whole.size(), QImage::Format_ARGB32_Premultiplied);
        rest.setDevicePixelRatio(ratio);
        rest.fill(Qt::transparent);
        QPainter painter(&rest);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(QPointF(0, 0), m_still);
        paintLights(painter, step);
        painter.end();
        frames.append(rest.copy(place));
    }
    // Sprites are placed relative to the native window, so the view's own position within it is
    // added, scaled to device pixels as well.
    const QPoint offset = (QPointF(mapTo(window(), QPoint(0, 0))) * ratio).toPoint();
    m_sprites->setSprites({place.topLeft() + offset}, {frames});
}

void EdgeNotchView::hideSprites()
{
    if (m_sprites && m_sprites->isShown()) {
        m_sprites->hide();
        // The widget's spinner has rested since the sprites took over, so it first takes their
        // frame and then runs on from there. The update() paints that step where the sprite was.
        m_spinner.setStep(m_sprites->frame());
        m_spinner.setRunning(m_spinning, *this);
        update();
    }
}

void EdgeNotchView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    hideSprites();
}

// The lights shown now, alone, as they stand: what fades out when they change.
QPixmap EdgeNotchView::lightsLayer(qreal ratio) const
{
    // At least one pixel, because a painter cannot work on an empty pixmap and the view may not
    // have a size yet.
    QPixmap layer((QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1)));
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLights(painter, m_spinner.step());
    return layer;
}

// Everything but the lights and the beacon, which animate: painted once per change, so an animation
// frame only blits it.
QPixmap EdgeNotchView::stillLayer(qreal ratio) const
{
    QPixmap layer((QSizeF(size()) * ratio).toSize());
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlass(painter, m_outline);
    qsizetype item = 0;
    painter.setPen(Qt::NoPen);
    if (showsUpdateDot() && item < m_boxes.size()) {
        const QPointF centre = m_boxes[item++].center();
        // Three discs reaching a third, two thirds and all of the glow radius beyond the dot, each
        // at a third of the opacity. They overlap towards the middle, so the glow fades outwards.
        for (int i = 3; i >= 1; --i) {
            const double grow = Theme::notch.updateGlowRadius * i / 3;
            painter.setBrush(Theme::notch.updateGlow.opacity(1.0 / 3).color());
            painter.drawEllipse(centre, Theme::notch.updateDot / 2 + grow, Theme::notch.updateDot / 2 + grow);
        }
        painter.setBrush(Theme::palette.systemBlue.color());
        painter.drawEllipse(centre, Theme::notch.updateDot / 2, Theme::notch.updateDot / 2);
    }
    if (m_shown.isEmpty() && item < m_boxes.size()) {
        const QRectF capsule = m_boxes[item++];
        painter.setBrush(Theme::notch.capsuleFill.color());
        painter.drawRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    }
    // The lights are painted elsewhere, but their boxes must be stepped over to reach the one for
    // the count.
    item += std::min<qsizetype>(m_shown.size(), Theme::notch.maxLights);
    if (!m_count.isEmpty() && item < m_boxes.size()) {
        painter.setFont(countFont());
        painter.setPen(Theme::notch.countColor.color());
        painter.drawText(m_boxes[item], Qt::AlignCenter, m_count);
    }
    return layer;
}

void EdgeNotchView::paintGlass(QPainter& painter, const QPainterPath& outline) const
{
    painter.fillPath(outline, Theme::notch.glass.color());
    painter.fillPath(outline, Theme::notch.material.color());
}

void EdgeNotchView::paintLight(QPainter& painter, const QRectF& frame, AgentLight light, int step) const
{
    const QPointF centre = frame.center();
    painter.setPen(Qt::NoPen);
    switch (light) {
    case AgentLight::working:
        if (animating()) {
            Spinner::paint(painter, frame, Theme::spinner.miniSide * Theme::notch.spinnerScale,
                           Theme::palette.systemBlue.color(), step);
            return;
        }
        // While the notch is away or leaving, a working light is drawn as a plain dot in its
        // status colour.
        break;
    case AgentLight::idle:
        painter.setBrush(Theme::notch.idle.color());
        painter.drawEllipse(centre, Theme::notch.idleDot / 2, Theme::notch.idleDot / 2);
        return;
    case AgentLight::needsYou:
    case AgentLight::done:
        break;
    }
    painter.setBrush(LightStyle::color(light));
    painter.drawEllipse(centre, Theme::notch.dot / 2, Theme::notch.dot / 2);
    if (light == AgentLight::needsYou) {
        const double phase = ringPhase();
        // As the phase grows, the ring widens from the dot's edge to ringScale times its size and
        // loses its opacity, reaching 0 just as the next pulse would begin.
        const double scale = 1 + (Theme::notch.ringScale - 1) * phase;
        QPen ring(Theme::palette.systemOrange.opacity(Theme::notch.ringOpacity * (1 - phase)).color());
        ring.setWidthF(Theme::notch.ringWidth);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, Theme::notch.dot / 2 * scale, Theme::notch.dot / 2 * scale);
        painter.setPen(Qt::NoPen);
    }
}

void EdgeNotchView::paintBeacon(QPainter& painter, const QRectF& box) const
{
    const double on = beaconOn();
    painter.fillPath(shape(box),
                     Theme::notch.beacon
                         .opacity(Theme::notch.beaconOff + (Theme::notch.beaconOn - Theme::notch.beaconOff) * on)
                         .color());
    // A pen is centred on its path, so moving the path in by half the pen's width keeps the whole
    // edge inside the shape.
    const double inset = Theme::notch.beaconEdgeWidth / 2;
    QPen edge(Theme::palette.white
                  .opacity(Theme::notch.beaconEdgeOff + (Theme::notch.beaconEdgeOn - Theme::notch.beaconEdgeOff) * on)
                  .color());
    edge.setWidthF(Theme::notch.beaconEdgeWidth);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape(box.adjusted(inset, inset, -inset, -inset)));
}

void EdgeNotchView::mousePressEvent(QMouseEvent* event)
{
    // Tested against the shape, since the widget's rectangle also covers the empty corners outside
    // the rounded side.
    if (event->button() == Qt::LeftButton && shape(QRectF(rect())).contains(event->position())) {
        m_open();
    }
}
