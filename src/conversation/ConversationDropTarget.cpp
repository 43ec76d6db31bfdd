/*
 * Turns drags over the target widget into attachments for the selected agent. The event filter
 * decides whether a drag counts and writes `dropTargeted` into the panel's view state; the panel's
 * snapshotChanged signal then leads back to refresh(), which shows or hides the overlay. The flag
 * therefore lives in the panel alone, and the overlay only mirrors it. A drop clears the flag
 * first and then hands its data to Attachments::load, whose callback attaches the resulting URLs.
 */
#include "conversation/ConversationDropTarget.h"

#include "conversation/Attachments.h"
#include "conversation/ConversationPanel.h"
#include "conversation/ConversationTheme.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

const QString dropPrompt = QStringLiteral("Drop to attach");

// Null data carries nothing; image data counts even without a URL, as when a picture itself is
// dragged.
bool carriesFiles(const QMimeData* data) { return data && (data->hasUrls() || data->hasImage()); }

// The dashed highlight with its label; the pointer passes through it.
class DropOverlay final : public QWidget {
public:
    explicit DropOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(dropPrompt);
        // It covers the window's content, its label over the conversation's text.
        GlassSurface::standOverContent(*this);
        // Without an explicit hide, Qt would show this child together with its parent; refresh()
        // decides when it appears.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintFrame(painter);
        paintLabel(painter);
    }

private:
    void paintFrame(QPainter& painter) const
    {
        const QRectF frame =
            QRectF(rect()).adjusted(ConversationTheme::dropOverlay.inset, ConversationTheme::dropOverlay.inset,
                                    -ConversationTheme::dropOverlay.inset, -ConversationTheme::dropOverlay.inset);
        QPainterPath shape;
        shape.addRoundedRect(frame, ConversationTheme::dropOverlay.radius, ConversationTheme::dropOverlay.radius);
        painter.fillPath(shape, ConversationTheme::dropOverlay.fill.color());
        // Stroked inside: the line's centre runs half its width in from the shape's edge.
        const double half = ConversationTheme::dropOverlay.lineWidth / 2;
        QPen line(ConversationTheme::dropOverlay.line.color(), ConversationTheme::dropOverlay.lineWidth);
        line.setCapStyle(Qt::FlatCap);  // square caps would lengthen every dash by the line's width
        line.setDashPattern({ConversationTheme::dropOverlay.dash, ConversationTheme::dropOverlay.gap});
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(half, half, -half, -half), ConversationTheme::dropOverlay.radius - half,
                                ConversationTheme::dropOverlay.radius - half);
    }

    void paintLabel(QPainter& painter) const
    {
        const QFont& font = OverlayStyle::label();
        const QFontMetricsF metrics(font);
        const double symbol = Symbols::side(font.pixelSize());
        const double textWidth = metrics.horizontalAdvance(dropPrompt);
        const QSizeF content(symbol + ConversationTheme::dropOverlay.symbolSpacing + textWidth,
                             std::max(symbol, metrics.height()));
        const QSizeF capsuleSize(content.width() + 2 * ConversationTheme::dropOverlay.labelPaddingH,
                                 content.height() + 2 * ConversationTheme::dropOverlay.labelPaddingV);
        // Half the leftover space goes on each side: a capsule 160 wide in a window 400 wide
        // starts at 120.
        const QRectF capsule(QPointF(width() - capsuleSize.width(), height() - capsuleSize.height()) / 2, capsuleSize);
        GlassSurface::paint(painter, capsule, capsule.height() / 2, GlassSurface::over(*this));
        const QRectF inner =
            capsule.adjusted(ConversationTheme::dropOverlay.labelPaddingH, ConversationTheme::dropOverlay.labelPaddingV,
                             -ConversationTheme::dropOverlay.labelPaddingH,
                             -ConversationTheme::dropOverlay.labelPaddingV);
        Symbols::draw(painter, QStringLiteral("paperclip"),
                      QRectF(inner.left(), inner.center().y() - symbol / 2, symbol, symbol),
                      ConversationTheme::dropOverlay.labelText.color());
        painter.setFont(font);
        painter.setPen(ConversationTheme::dropOverlay.labelText.color());
        painter.drawText(inner.adjusted(symbol + ConversationTheme::dropOverlay.symbolSpacing, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter, dropPrompt);
    }
};

} // namespace

ConversationDropTarget::ConversationDropTarget(ConversationPanel& panel, QWidget* target)
    : QObject(target), m_panel(panel), m_target(target), m_overlay(new DropOverlay(target))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    connect(&panel, &ConversationPanel::snapshotChanged, this, [this](const auto& now, const auto& before) {
        if (now.view.dropTargeted != before.view.dropTargeted) {
            refresh();
        }
    });
    // A target already on screen sends no Show event for the filter to catch, so its monitor is
    // installed here.
    if (target->isVisible()) {
        panel.installPasteMonitor(target);
    }
    // Picks up a flag that was set before the connection existed.
    refresh();
}

// Drag moves arrive in quick succession, so the panel is updated only when the value really
// changes.
void ConversationDropTarget::setTargeted(bool targeted)
{
    if (m_panel.state().dropTargeted != targeted) {
        m_panel.update([targeted](ConversationPanel::ViewState& state) { state.dropTargeted = targeted; });
    }
}

void ConversationDropTarget::refresh()
{
    if (!m_overlay) {
        return;
    }
    const bool shown = m_panel.snapshot().view.dropTargeted;
    if (shown) {
        m_overlay->setGeometry(m_target->rect());
        // Siblings added to the target after the overlay would otherwise be drawn above it.
        m_overlay->raise();
    }
    m_overlay->setVisible(shown);
}

// Returning true keeps a handled drag or drop from the target's own handlers; resize, show and
// hide are only observed and still reach it.
bool ConversationDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_target) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!carriesFiles(drag->mimeData())) {
            return false;
        }
        drag->acceptProposedAction();
        setTargeted(true);
        return true;
    }
    case QEvent::DragLeave:
        setTargeted(false);
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no DragLeave after a drop, so the highlight is cleared here, before the refusal
        // below can return.
        setTargeted(false);
        if (!carriesFiles(drop->mimeData()) || !m_panel.agent()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The callback holds the panel weakly and its own copy of the agent: a result that
        // outlives the panel is discarded, and a change of selection in the meantime does not
        // redirect the files.
        QPointer<ConversationPanel> panel(&m_panel);
        Attachments::load(*drop->mimeData(), &m_panel, [panel, to = *m_panel.agent()](const QList<QUrl>& urls) {
            if (panel) {
                panel->attach(to, urls);
            }
        });
        return true;
    }
    case QEvent::Resize:
        if (m_overlay) {
            // Runs while the overlay is hidden too, so its size never lags behind the target's.
            m_overlay->setGeometry(m_target->rect());
        }
        break;
    case QEvent::Show:
        m_panel.installPasteMonitor(m_target);
        break;
    case QEvent::Hide:
        m_panel.removePasteMonitor();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
