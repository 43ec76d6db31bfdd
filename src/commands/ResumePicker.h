#pragma once

#include "commands/KeyDownMonitor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The card that answers "/resume" for a Claude Code agent: the project's earlier conversations, newest
// first, narrowed by a search of their titles; picking one hands "/resume <id>" to the window and closes.
// Main thread; the conversation files are read on the thread pool once per showing.
class ResumePicker final : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString id;  // the file's name without ".jsonl", as spelled on disk
        QString title;
        QDateTime date;

        bool operator==(const Entry&) const = default;
    };

    // Loading starts at once. `current` is the agent's own conversation key, which is left out.
    ResumePicker(QString project, std::optional<QString> current, std::function<void(const QString&)> send,
                 std::function<void()> close, QWidget* parent = nullptr);
    ~ResumePicker() override;

    // The titled conversations of `project`, newest first, at most 30 (only the 30 newest files are read).
    // Every failure shrinks the list. Any thread.
    [[nodiscard]] static QList<Entry> load(const QString& project, const std::optional<QString>& excluding);
    // The folder Claude Code keeps a project's conversations in: every UTF-16 unit other than an ASCII
    // letter or digit becomes "-".
    [[nodiscard]] static QString folderName(const QString& project);
    // CLAUDE_CONFIG_DIR when it is an absolute path, else ~/.claude.
    [[nodiscard]] static QString claudeFolder();

    static constexpr int listLimit = 30;
    static constexpr qint64 headBytes = 200'000;
    static constexpr qint64 tailBytes = 300'000;

    // What the card shows, for tests.
    [[nodiscard]] const std::optional<QList<Entry>>& conversations() const { return m_conversations; }
    [[nodiscard]] QList<Entry> shown() const;
    [[nodiscard]] int highlighted() const { return m_highlighted; }
    [[nodiscard]] QLineEdit* searchField() const { return m_search; }
    // The rows' buttons, in shown order.
    [[nodiscard]] QList<QWidget*> rows() const { return m_rows; }

signals:
    // The list arrived.
    void loaded();

private:
    void showLoaded(QList<Entry> entries);
    void rebuildList();
    void highlight(int index);
    void choose(const Entry& entry);
    bool handleKey(KeyDownMonitor::Key key);

    QString m_project;
    std::optional<QString> m_current;
    std::function<void(const QString&)> m_send;
    std::function<void()> m_close;
    std::optional<QList<Entry>> m_conversations;
    int m_highlighted = 0;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listContent = nullptr;
    QList<QWidget*> m_rows;
};
