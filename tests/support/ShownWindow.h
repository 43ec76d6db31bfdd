#pragma once

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// A view shown in a window of its own, and what that window shows: the pixels of its backing store once it
// has painted, painted the way the app paints on screen, and Qt's warnings about painting meanwhile.
// render() and the gallery paint another way, in which a widget under a graphics effect can be whole where
// the screen shows it blank.
class ShownWindow final {
public:
    // Shows `view` as a window and waits until it is exposed.
    explicit ShownWindow(QWidget& view);
    ~ShownWindow();
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    // Lets every pending paint happen, then returns what the window shows.
    [[nodiscard]] QImage pixels();
    // Qt's warnings about painting since the window was shown.
    [[nodiscard]] const QStringList& painterWarnings() const { return m_warnings; }

private:
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QPointer<QWidget> m_view;
    QStringList m_warnings;
    QtMessageHandler m_previous = nullptr;
};
