/*
 * Paints a checkable button as a rounded track with a round knob, and can tie its checked state to
 * one stored flag. Once bound, a click writes the flag, and the store's change signal reads it
 * back into the switch.
 */
#include "ui/SettingsSwitch.h"

#include "ui/FocusRing.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"
#include "ui/Theme.h"

#include <QPainter>

#include <cmath>

namespace {

// Room on every side of the track for the focus ring.
constexpr double ringRoom = Theme::focusRing.gap + Theme::focusRing.width;

} // namespace

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, but a click leaves the keys where they were (the tour's Left and Return).
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

// `store` is captured by reference, so it must outlive the switch's use. Connections add up: bind
// once.
void SettingsSwitch::bind(PreferencesStore& store, const PreferenceKeys::Flag& flag)
{
    setChecked(store.boolValue(flag));
    const QString key = flag.key;
    // Writing on `clicked`, not `toggled`, keeps the `setChecked` calls here from writing back to
    // the store.
    connect(this, &QAbstractButton::clicked, this, [&store, key](bool on) { store.setValue(key, on); });
    connect(&store, &PreferencesStore::changed, this, [this, &store, flag](const QString& changed) {
        if (changed == flag.key) {
            setChecked(store.boolValue(flag));
        }
    });
}

QSize SettingsSwitch::sizeHint() const
{
    // Rounded up, so fractional theme sizes never clip the ring.
    return QSize(int(std::ceil(Theme::toggle.width + 2 * ringRoom)), int(std::ceil(Theme::toggle.height + 2 * ringRoom)));
}

void SettingsSwitch::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(Theme::toggle.disabledOpacity);
    }
    const QRectF track(QPointF((width() - Theme::toggle.width) / 2, (height() - Theme::toggle.height) / 2),
                       QSizeF(Theme::toggle.width, Theme::toggle.height));
    if (FocusRing::shown(*this)) {
        // Around the track, as far from it on every side.
        const double out = Theme::focusRing.gap + Theme::focusRing.width / 2;
        const QRectF ring = track.adjusted(-out, -out, out, out);
        painter.setPen(QPen(Theme::focusRing.color.color(), Theme::focusRing.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    painter.setPen(Qt::NoPen);
    // An unset tint is an invalid colour, which falls back to the theme's.
    const QColor on = m_tint.isValid() ? m_tint : Theme::toggle.on.color();
    painter.setBrush(isChecked() ? on : Theme::toggle.off.color());
    painter.drawRoundedRect(track, Theme::toggle.height / 2, Theme::toggle.height / 2);
    // The inset applies above and below: height 20 and inset 2 give a knob of 16.
    const double knob = Theme::toggle.height - 2 * Theme::toggle.knobInset;
    const double x = isChecked() ? track.right() - Theme::toggle.knobInset - knob : track.left() + Theme::toggle.knobInset;
    painter.setBrush(Theme::toggle.knob.color());
    painter.drawEllipse(QRectF(x, track.top() + Theme::toggle.knobInset, knob, knob));
}
