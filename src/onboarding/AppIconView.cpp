#include "onboarding/AppIconView.h"

#include "onboarding/OnboardingStyle.h"
#include "platform/ApplicationIcons.h"

#include <QPainter>

namespace {

const platform::ApplicationIcons& desktopIcons()
{
    static const platform::DesktopApplicationIcons icons;
    return icons;
}

} // namespace

AppIconView::AppIconView(const QString& bundleID, double size, QWidget* parent)
    : AppIconView(bundleID, size, desktopIcons(), parent)
{
}

AppIconView::AppIconView(const QString& bundleID, double size, const platform::ApplicationIcons& icons, QWidget* parent)
    : QWidget(parent), m_bundleID(bundleID), m_icons(icons)
{
    setFixedSize(int(size), int(size));
    reload();
}

void AppIconView::reload()
{
    const std::optional<QString> path = m_icons.applicationPath(m_bundleID);
    QIcon icon = path ? m_icons.icon(*path) : QIcon();
    if (icon.isNull() && m_icon.isNull()) {
        return;
    }
    m_icon = std::move(icon);
    update();
}

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, rect());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(OnboardingStyle::replies.placeholder.color());
    painter.drawRoundedRect(QRectF(rect()), OnboardingStyle::replies.placeholderRadius,
                            OnboardingStyle::replies.placeholderRadius);
}
