#pragma once

#include "ui/ComponentLooks.h"

#include <QComboBox>

// Every picker of a dark window: the current value on the look's rounded fill inside its border, with a
// chevron drawn at its end, and a dark list. A style sheet of its own draws it, so the dark palette around
// it still reaches the rest of its window; the platform's gradient button never shows.
class DarkPicker final : public QComboBox {
    Q_OBJECT
public:
    explicit DarkPicker(QWidget* parent = nullptr, const Theme::PickerLook& look = Theme::darkPicker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::PickerLook m_look;
};
