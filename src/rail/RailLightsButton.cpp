/*
 * Stacks one RailAgentLight child per entry and paints only what the children do not: the empty
 * dot and the count. set() changes lights, count and size together. sizeHint() and paintLabel()
 * add up the same rows, so a change to one needs the same change in the other.
 */
#include "rail/RailLightsButton.h"

#include "rail/RailAgentLight.h"
#include "ui/OverlayStyle.h"
#include "ui/RailTheme.h"

#include <QPainter>

namespace {
const Theme::RailLight& light = Theme::railLight;
} // namespace

RailLightsButton::RailLightsButton(QWidget* parent) : SkelbruneButton(Theme::railButtons.lightsRadius, parent)
{
    setFixedSize(sizeHint());
}

void RailLightsButton::set(const QList<RailEntry>& entries, int lights, bool animating)
{
    // Lights are matched to entries by position and reused, so one whose state has not changed
    // keeps its spinner running. Only the surplus at the end is deleted.
    while (m_lights.size() > entries.size()) {
        delete m_lights.takeLast();
    }
    while (m_lights.size() < entries.size()) {
        auto* dot = new RailAgentLight(this);
        // Lets the pointer through to the button, which would otherwise miss clicks that land on a
        // light.
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_lights.append(dot);
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        m_lights[i]->set(entries[i].light, animating);
        m_lights[i]->move(0, int(Theme::rail.stackPadding + i * light.frame.height()));
        // A child created after its parent became visible stays hidden until it is shown.
        m_lights[i]->show();
    }
    // `lights` is the full number: 9 lights with 6 entries give "+3". With nothing beyond the
    // entries the text is empty, which also removes the count's row from the size.
    const int extra = lights - int(entries.size());
    m_count = extra > 0 ? QStringLiteral("+") + QString::number(extra) : QString();
    // Has to follow the changes above, as sizeHint() reads both the lights and the count.
    setFixedSize(sizeHint());
    update();
}

QSize RailLightsButton::sizeHint() const
{
    const double rows =
        m_lights.isEmpty() ? Theme::rail.emptyFrame.height() : double(m_lights.size()) * light.frame.height();
    const double count = m_count.isEmpty() ? 0 : Theme::rail.countFrame.height();
    return QSize(int(light.frame.width()), int(2 * Theme::rail.stackPadding + rows + count));
}

void RailLightsButton::paintLabel(QPainter& painter, const QRectF& box)
{
    double y = box.top() + Theme::rail.stackPadding;
    if (m_lights.isEmpty()) {
        const QRectF frame(QPointF(box.left(), y), Theme::rail.emptyFrame);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::rail.emptyFill.color());
        painter.drawEllipse(frame.center(), Theme::rail.emptyDot / 2, Theme::rail.emptyDot / 2);
        y += Theme::rail.emptyFrame.height();
    } else {
        y += double(m_lights.size()) * light.frame.height();
    }
    if (!m_count.isEmpty()) {
        QFont font = OverlayStyle::system(Theme::rail.countSize, QFont::Bold);
        painter.setFont(font);
        painter.setPen(Theme::rail.countColor.color());
        painter.drawText(QRectF(QPointF(box.left(), y), Theme::rail.countFrame), Qt::AlignCenter, m_count);
    }
}
