#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Watches the application's key presses for exactly Ctrl+V in the window that hosts `host`, outside the
// sheets over it (widgets marked `conversationSheet`). When the clipboard holds no text it asks `paste`,
// which returns true when it took the clipboard's files; the key press is then consumed, so the text
// field gets nothing. Every other key press passes on unchanged. Installed while alive.
class PasteMonitor final : public QObject {
    Q_OBJECT
public:
    PasteMonitor(QWidget* host, std::function<bool()> paste, QObject* parent = nullptr);
    ~PasteMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool inHostWindow(const QObject* watched) const;

    QPointer<QWidget> m_host;
    std::function<bool()> m_paste;
};
