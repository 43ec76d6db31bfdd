#include "onboarding/AppIconView.h"

#include "onboarding/OnboardingStyle.h"
#include "platform/ApplicationIcons.h"

#include <QIcon>
#include <QPainter>

namespace {

const OnboardingStyle::Replies& look = OnboardingStyle::replies;

QIcon iconOf(const QString& bundleID)
{
    const platform::DesktopApplicationIcons applications;
    const std::optional<QString> path = applications.applicationPath(bundleID);
    return path ? applications.icon(*path) : QIcon();
}

} // namespace

AppIconView::AppIconView(const QString& bundleID, double size, QWidget* parent)
    : QWidget(parent), m_bundleID(bundleID)
{
    setFixedSize(int(size), int(size));
}

bool AppIconView::hasIcon() const { return !iconOf(m_bundleID).isNull(); }

void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QIcon icon = iconOf(m_bundleID);
    if (!icon.isNull()) {
        icon.paint(&painter, rect());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.placeholder.color());
    painter.drawRoundedRect(QRectF(rect()), look.placeholderRadius, look.placeholderRadius);
}
