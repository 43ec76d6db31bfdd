#pragma once

#include <QWidget>

#include <functional>

class CodexDailyButton;

// The in-window confirmation before archiving a conversation: the panel's rounded pane dimmed, with the
// question, its explanation, "Cancel" and the destructive "Archive".
class CodexArchiveConfirmation final : public QWidget {
    Q_OBJECT
public:
    CodexArchiveConfirmation(std::function<void()> archive, std::function<void()> dismiss, QWidget* parent);

    [[nodiscard]] CodexDailyButton* archiveButton() const { return m_archive; }
    [[nodiscard]] CodexDailyButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* m_card;
    CodexDailyButton* m_archive;
    CodexDailyButton* m_cancel;
    std::function<void()> m_dismiss;
};
