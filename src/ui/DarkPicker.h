#pragma once

#include "ui/ComponentLooks.h"

#include <QVariant>
#include <QWidget>

class QComboBox;

// Every picker of a dark window: the current value on the look's rounded fill inside its border, with a
// chevron drawn at its end, and the kit's focus ring while the keyboard brought the focus to it. Its list is
// dark, frame and bar too, and opens beside it as tall as its entries, at most the usual ten rows and no
// taller than the screen. A closed picker changes its value only through that list: the arrow keys open it,
// and neither typed letters nor the wheel turn the value unseen. A style sheet of its own draws it, so the
// dark palette around it still reaches the rest of its window; the platform's gradient button never shows.
// It is made with its font, as a line field is: a style sheet fixes a widget's font when it is polished, so
// one made before its form has a parent would keep the desktop's default font, and its list with it. The
// stock picker it draws with is its own: a view reaches it only through these calls, and cannot make one of
// its own.
class DarkPicker final : public QWidget {
    Q_OBJECT
public:
    explicit DarkPicker(const QFont& font, QWidget* parent = nullptr, const Theme::PickerLook& look = Theme::darkPicker);

    void addItem(const QString& text, const QVariant& data = {});
    void addItems(const QStringList& texts);
    void clear();
    [[nodiscard]] int count() const;
    [[nodiscard]] QString itemText(int index) const;
    [[nodiscard]] QVariant itemData(int index) const;
    [[nodiscard]] int findData(const QVariant& data) const;
    [[nodiscard]] int currentIndex() const;
    void setCurrentIndex(int index);
    [[nodiscard]] QVariant currentData() const;
    // Sets the name on the picker, which is what assistive tools read.
    void setAccessibleName(const QString& name);

    // The stock picker inside, for the kit and for tests: a view has no definition of the class to use it by.
    [[nodiscard]] QComboBox& box() const { return *m_box; }

signals:
    void activated(int index);
    void currentIndexChanged(int index);
    void textActivated(const QString& text);

private:
    QComboBox* m_box;
};
