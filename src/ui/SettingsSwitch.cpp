#include "ui/SettingsSwitch.h"

#include "preferences/PreferenceKeys.h"
#include "preferences/PreferencesStore.h"
#include "ui/Theme.h"

#include <QPainter>

namespace {
const auto& look = Theme::toggle;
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

QSize SettingsSwitch::sizeHint() const { return QSize(int(look.width), int(look.height)); }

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
        painter.setOpacity(look.disabledOpacity);
    }
    const QRectF track(0, 0, look.width, look.height);
    painter.setPen(Qt::NoPen);
    const QColor on = m_tint.isValid() ? m_tint : look.on.color();
    painter.setBrush(isChecked() ? on : look.off.color());
    painter.drawRoundedRect(track, look.height / 2, look.height / 2);
    const double knob = look.height - 2 * look.knobInset;
    const double x = isChecked() ? look.width - look.knobInset - knob : look.knobInset;
    painter.setBrush(look.knob.color());
    painter.drawEllipse(QRectF(x, look.knobInset, knob, knob));
}
