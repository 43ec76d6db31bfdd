/*
 * Shows a widget and gathers painting warnings through a process-wide message handler. The handler
 * is a plain function, so it finds its object through g_current, which holds one instance at a
 * time.
 */
#include "support/ShownWindow.h"

#include <QCoreApplication>
#include <QScreen>
#include <QTest>

namespace {

ShownWindow* g_current = nullptr;

} // namespace

ShownWindow::ShownWindow(QWidget& view) : m_view(&view)
{
    // Installed before show(), so that warnings from the first paint are collected too.
    m_previous = qInstallMessageHandler(&ShownWindow::collect);
    g_current = this;
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        m_warnings << QStringLiteral("the window was never exposed");
    }
}

ShownWindow::~ShownWindow()
{
    g_current = nullptr;
    qInstallMessageHandler(m_previous);
}

QImage ShownWindow::pixels()
{
    // The QPointer is null once the view has been destroyed.
    if (!m_view) {
        return {};
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return m_view->screen()->grabWindow(m_view->winId()).toImage();
}

void ShownWindow::collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_current && (text.contains(QLatin1String("Painter")) || text.contains(QLatin1String("paint device")))) {
        g_current->m_warnings << text;
    }
    // Every message, collected or not, still reaches the earlier handler.
    if (g_current && g_current->m_previous) {
        g_current->m_previous(type, context, text);
    }
}
