#include "ui/SettingsSwitch.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {
}

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, but a click leaves the keys where they were (the tour's Left and Return).
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void SettingsSwitch::bind(PreferencesStore& store, const PreferenceKeys::Flag& flag)
{
    setChecked(store.boolValue(flag));
    const QString key = flag.key;
    connect(this, &QAbstractButton::clicked, this, [&store, key](bool on) { store.setValue(key, on); });
    connect(&store, &PreferencesStore::changed, this, [this, &store, flag](const QString& changed) {
        if (changed == flag.key) {
            setChecked(store.boolValue(flag));
        }
    });
}

QSize SettingsSwitch::sizeHint() const
{
    return QSize(int(Theme::toggle.width), int(Theme::toggle.height));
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
    const QRectF track(0, 0, Theme::toggle.width, Theme::toggle.height);
    painter.setPen(Qt::NoPen);
    const QColor on = m_tint.isValid() ? m_tint : Theme::toggle.on.color();
    painter.setBrush(isChecked() ? on : Theme::toggle.off.color());
    painter.drawRoundedRect(track, Theme::toggle.height / 2, Theme::toggle.height / 2);
    const double knob = Theme::toggle.height - 2 * Theme::toggle.knobInset;
    const double x = isChecked() ? Theme::toggle.width - Theme::toggle.knobInset - knob : Theme::toggle.knobInset;
    painter.setBrush(Theme::toggle.knob.color());
    painter.drawEllipse(QRectF(x, Theme::toggle.knobInset, knob, knob));
}
