#pragma once

#include "ui/LineField.h"

#include <QWidget>

class ConversationPanel;
class OverlayTextButton;
class QLineEdit;

// "Name this agent": a field bound to the window's `name`, "Cancel" (Escape) and "Save" (Return).
// Saving stores the trimmed name as the selected agent's title in Skelbrune, or removes the stored
// title for a blank one; either way the dialog's flag `renaming` is cleared. Main thread.
class RenameDialog final : public QWidget {
    Q_OBJECT
public:
    explicit RenameDialog(ConversationPanel& panel, QWidget* parent = nullptr);

    // The save steps on the window: the hub renames the agent row (nothing without one), the rename is
    // counted, the dialog closes.
    static void save(ConversationPanel& panel);
    // Closes the dialog; the stored title stays.
    static void cancel(ConversationPanel& panel);

    [[nodiscard]] QLineEdit* field() const { return &m_field->edit(); }
    [[nodiscard]] OverlayTextButton* saveButton() const { return m_save; }
    [[nodiscard]] OverlayTextButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ConversationPanel& m_panel;
    LineField* m_field;
    OverlayTextButton* m_cancel;
    OverlayTextButton* m_save;
};
