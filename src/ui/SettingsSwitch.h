#pragma once

#include <QAbstractButton>
#include <QColor>

class PreferencesStore;
namespace PreferenceKeys {
struct Flag;
}

// The settings' on-off switch: a painted track with a sliding knob. `clicked(bool)` is the user's change;
// setChecked from code emits only `toggled`. Shared with the onboarding steps.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    // Binds the switch to `flag` of `store`: shows its value (its default when absent), writes a click at
    // once and follows writes made elsewhere.
    void bind(PreferencesStore& store, const PreferenceKeys::Flag& flag);

    [[nodiscard]] QSize sizeHint() const override;
    // The track's colour while on, in place of the settings' own (the tour's blue).
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};
