#include "rail/EdgeNotchView.h"

#include "app/SkelbruneModel.h"
#include "hub/SkelbrunePreferences.h"
#include "rail/PlainViews.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr double radius = 8;
constexpr int maxDots = 7;
constexpr double dotSize = 7;
constexpr double dotPitch = 17;
constexpr double topPadding = 9;
const QColor dotColour(235, 235, 240);
} // namespace

EdgeNotchView::EdgeNotchView(SkelbruneModel& model, std::function<void()> open, Updates& updates, QWidget* parent)
    : QWidget(parent), m_model(model), m_open(std::move(open))
{
    (void)updates;
    connect(&m_model, &SkelbruneModel::agentsChanged, this, qOverload<>(&QWidget::update));
    connect(&SkelbrunePreferences::shared(), &PreferencesStore::changed, this, qOverload<>(&QWidget::update));
}

void EdgeNotchView::paintEvent(QPaintEvent*)
{
    PlainViews::paintSurface(*this, radius);
    if (!SkelbrunePreferences::shared().boolValue(QStringLiteral("settings.notchLights"), true)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dotColour);
    const int dots = std::min(m_model.notchLightCount(), maxDots);
    for (int i = 0; i < dots; ++i) {
        const QPointF centre(width() / 2.0, topPadding + dotPitch * i + dotSize / 2);
        painter.drawEllipse(centre, dotSize / 2, dotSize / 2);
    }
}

void EdgeNotchView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_open();
    }
}
