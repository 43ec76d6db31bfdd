/*
 * Builds the one-line text for an agent and gives the edge views their background and label style.
 */
#include "ui/PlainViews.h"

#include "platform/OutsideText.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QWidget>

namespace PlainViews {

namespace {
const QColor surfaceColour(24, 24, 28, 235);
const QColor textColour(235, 235, 240);
} // namespace

QString agentLine(const HerdrAgent& agent)
{
    // Every part comes from the agent's program or its terminal, so each is isolated on its own.
    QStringList details;
    for (const QString& part : {agent.provider, agent.state, agent.context}) {
        // Tested after stripping, so a part with nothing left to show adds no separator.
        if (!OutsideText::stripped(part).isEmpty()) {
            details << TextLabel::outsideLine(part);
        }
    }
    // An agent without a title goes by its provider.
    const QString title = TextLabel::outsideLine(agent.title.isEmpty() ? agent.provider : agent.title);
    return details.isEmpty() ? title : title + QStringLiteral(" — ") + details.join(QStringLiteral(" · "));
}

// To be called from the widget's paintEvent, the only place Qt lets a widget be painted on.
void paintSurface(QWidget& widget, double radius)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), radius, radius);
    painter.fillPath(path, surfaceColour);
}

void styleLabel(QLabel& label, int pixelSize)
{
    // By default a QLabel guesses the format, and text that looks like HTML would be rendered as
    // such.
    label.setTextFormat(Qt::PlainText);
    label.setFont(OverlayStyle::system(pixelSize));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, textColour);
    label.setPalette(palette);
}

} // namespace PlainViews
