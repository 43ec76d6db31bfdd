/*
 * Lays out a glass page: title and close button on top, a column of actions below, and empty space
 * under them. Actions may be added at any time, since they go into a layout of their own that sits
 * between the header and the stretch.
 */
#include "rail/PlaceholderPage.h"

#include "ui/CircleIconButton.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelTheme.h"
#include "ui/PanelTitle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
const Theme::Glass& glass = Theme::glass;
const Theme::Selector& page = Theme::selector;
} // namespace

PlaceholderPage::PlaceholderPage(const QString& title, double width, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_title(title), m_actions(new QVBoxLayout)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumWidth(int(width));
    auto* layout = new QVBoxLayout(this);
    // The glass is painted overlayMargin inside the widget, so the content needs that margin plus
    // the padding to stay clear of the glass edge. paintEvent() uses the same margin; the two must
    // change together.
    const int margin = int(glass.overlayMargin + page.paddingX);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(int(page.gap));
    auto* header = new QHBoxLayout;
    header->addWidget(new PanelTitle(title, QString(), this), 1);
    header->addWidget(new CircleIconButton(QStringLiteral("xmark"), QStringLiteral("Close"), std::move(close), this));
    layout->addLayout(header);
    m_actions->setSpacing(int(page.headerSpacing));
    layout->addLayout(m_actions);
    layout->addStretch(1);
}

void PlaceholderPage::addAction(const QString& label, std::function<void()> action)
{
    m_actions->addWidget(new OverlayTextButton(label, std::move(action), this), 0, Qt::AlignLeft);
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double m = glass.overlayMargin;
    GlassSurface::paint(painter, QRectF(rect()).adjusted(m, m, -m, -m), glass.overlayRadius, GlassSurface::over(*this));
}
