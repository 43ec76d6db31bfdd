#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The machines page's question before a removal, a sheet on the page's sheet layer: a small card with the
// title, "Skelbrune and Herdr stop connecting to it. Nothing on the machine is deleted.", "Cancel" and a
// destructive "Remove". "Remove" calls `remove`; "Cancel" and Escape call `dismiss`.
class MachineRemovalDialog final : public QWidget {
    Q_OBJECT
public:
    MachineRemovalDialog(const QString& title, std::function<void()> remove, std::function<void()> dismiss);

    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] QPushButton* removeButton() const { return m_remove; }

    // The card's fixed width, however wide its text would lay out.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_dismiss;
    QPushButton* m_cancel;
    QPushButton* m_remove;
};
