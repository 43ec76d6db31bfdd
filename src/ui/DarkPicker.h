#pragma once

#include "ui/ComponentLooks.h"

#include <QComboBox>

// Every picker of a dark window: the current value on the look's rounded fill inside its border, with a
// chevron drawn at its end, and a dark list. A style sheet of its own draws it, so the dark palette around
// it still reaches the rest of its window; the platform's gradient button never shows. It is made with its
// font, as a line field is: a style sheet fixes a widget's font when it is polished, so one made before its
// form has a parent would keep the desktop's default font, and its list with it.
class DarkPicker final : public QComboBox {
    Q_OBJECT
public:
    explicit DarkPicker(const QFont& font, QWidget* parent = nullptr, const Theme::PickerLook& look = Theme::darkPicker);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::PickerLook m_look;
};
