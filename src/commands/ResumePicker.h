#pragma once

#include "model/ResumeEntry.h"
#include "ui/KeyDownMonitor.h"
#include "ui/LineField.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CardReading;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The card that answers "/resume" for a Claude Code agent: the project's earlier conversations, newest
// first, narrowed by a search of their titles; picking one hands "/resume <id>" to the window and closes.
// Main thread; the card's reading lists the conversation files on the thread pool once per showing.
class ResumePicker final : public QWidget {
    Q_OBJECT
public:
    using Entry = ResumeEntry;

    // Listing starts at once through `reading`, which the card keeps. `current` is the agent's own
    // conversation key, which is left out.
    ResumePicker(std::unique_ptr<CardReading> reading, QString project, std::optional<QString> current,
                 std::function<void(const QString&)> send, std::function<void()> close, QWidget* parent = nullptr);
    ~ResumePicker() override;

    // What the card shows, for tests.
    [[nodiscard]] const std::optional<QList<Entry>>& conversations() const { return m_conversations; }
    [[nodiscard]] QList<Entry> shown() const;
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] QLineEdit* searchField() const { return &m_search->edit(); }
    // The rows' buttons, in shown order.
    [[nodiscard]] QList<QWidget*> rows() const { return m_rows; }

signals:
    // The list arrived.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What the user types is the search: the field takes the keyboard while the card shows, and gives
    // it back to where it was when the card goes.
    void giveBackKeyboard();
    void showLoaded(const QList<Entry>& entries);
    void rebuildList();
    void highlight(int index);
    void choose(const Entry& entry);
    bool handleKey(KeyDownMonitor::Key key);

    QString m_project;
    std::function<void(const QString&)> m_send;
    std::function<void()> m_close;
    std::optional<QList<Entry>> m_conversations;
    int m_highlighted = 0;
    LineField* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listContent = nullptr;
    QList<QWidget*> m_rows;
    QPointer<QWidget> m_keyboardBefore;
};
