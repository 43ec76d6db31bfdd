#include "conversation/ConversationDropTarget.h"

#include "conversation/Attachments.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

namespace {

// The tint over the window while files are dragged over it.
class DropHint final : public QWidget {
public:
    explicit DropHint(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& theme = ConversationTheme::window;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.dropHint.color());
        painter.drawRoundedRect(QRectF(rect()), theme.fieldRadius, theme.fieldRadius);
    }
};

} // namespace

ConversationDropTarget::ConversationDropTarget(ConversationPanel& panel, QWidget* target)
    : QObject(target), m_panel(panel), m_target(target), m_hint(new DropHint(target))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    connect(&panel, &ConversationPanel::stateChanged, this, &ConversationDropTarget::refresh);
}

void ConversationDropTarget::refresh()
{
    m_hint->setGeometry(m_target->rect());
    m_hint->setVisible(m_panel.state().dropTargeted);
    m_hint->raise();
}

bool ConversationDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (enter->mimeData()->hasUrls() || enter->mimeData()->hasImage()) {
            enter->acceptProposedAction();
            m_panel.update([](auto& state) { state.dropTargeted = true; });
        } else {
            enter->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_panel.update([](auto& state) { state.dropTargeted = false; });
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        m_panel.update([](auto& state) { state.dropTargeted = false; });
        if (!m_panel.agent()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        QPointer<ConversationPanel> panel(&m_panel);
        Attachments::load(*drop->mimeData(), &m_panel, [panel](const QList<QUrl>& urls) {
            if (panel) {
                panel->attach(urls);
            }
        });
        return true;
    }
    default:
        return false;
    }
}
