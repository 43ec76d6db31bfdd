#pragma once

#include "ui/Theme.h"

#include <QWidget>

#include <optional>

class CardBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SettingsSwitch;

// One section of a grouped form: an optional header, a rounded box of rows with dividers between them,
// and footer lines under it. Shared with the onboarding steps.
class SettingsSection final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& header, QWidget* parent = nullptr);

    // A row with `title` at the leading edge and a switch at the trailing edge.
    SettingsSwitch* addSwitch(const QString& title);
    // A row with `title` and a secondary value text; returns the value's label.
    QLabel* addValueRow(const QString& title, const QString& value);
    // A row holding one button at the leading edge.
    QPushButton* addButtonRow(const QString& text);
    // A row of the caller's own.
    void addRow(QWidget* row);
    // A caption line inside the box, orange, hidden while its text is empty. Plain text.
    QLabel* addNote();
    // A caption line under the box (secondary; orange with `orange`).
    QLabel* addFooter(const QString& text, bool orange = false);
    // Shows outside text in a note, after `ours`, the app's own words (TextLabel::setSentence), or hides the
    // note when both are empty.
    static void setNote(QLabel& note, const QString& outside, const QString& ours = {});

private:
    CardBox* m_box;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_footer;
};

// A grouped form: sections stacked with the form's spacing, extra height left at the bottom.
class SettingsForm final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget* parent = nullptr);

    SettingsSection* addSection(const QString& header = {});

private:
    QVBoxLayout* m_sections;
};
