#include "ui/AgentOverlaySurface.h"

#include "ui/GlassSurface.h"
#include "ui/PanelTheme.h"

#include <QPainter>
#include <QVBoxLayout>

AgentOverlaySurface::AgentOverlaySurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    const int inset = int(margin());
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
}

double AgentOverlaySurface::margin() { return Theme::glass.overlayMargin; }

void AgentOverlaySurface::setContent(QWidget* content)
{
    if (content == m_content) {
        return;
    }
    delete m_content;
    m_content = content;
    if (content) {
        layout()->addWidget(content);
    }
}

QRectF AgentOverlaySurface::pane() const
{
    return QRectF(rect()).adjusted(margin(), margin(), -margin(), -margin());
}

void AgentOverlaySurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassSurface::paint(painter, pane(), Theme::glass.overlayRadius);
}
