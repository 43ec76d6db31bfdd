#include "settings/SettingsView.h"

#include "settings/AboutSettings.h"
#include "settings/AgentSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/NotificationSettings.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const auto& look = SettingsTheme::window;

// The list of panes: one row per pane, the selected one filled with the accent colour.
class Sidebar final : public QWidget {
public:
    Sidebar(std::function<SettingsPane()> selected, std::function<void(SettingsPane)> select)
        : m_selected(std::move(selected)), m_select(std::move(select))
    {
        setFixedWidth(int(look.sidebarWidth));
        setCursor(Qt::PointingHandCursor);
    }

    [[nodiscard]] QRectF rowRect(qsizetype index) const
    {
        return {look.sidebarPadding, look.sidebarPadding + double(index) * look.sidebarRow.height,
                width() - 2 * look.sidebarPadding, look.sidebarRow.height};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), look.sidebar.color());
        const auto& panes = SettingsPanes::all();
        painter.setFont(OverlayStyle::system(look.sidebarFontSize));
        for (qsizetype index = 0; index < panes.size(); ++index) {
            const QRectF row = rowRect(index);
            const bool selected = panes[index] == m_selected();
            if (selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(look.sidebarRow.selected.color());
                painter.drawRoundedRect(row, look.sidebarRow.radius, look.sidebarRow.radius);
            }
            const double side = Symbols::side(look.sidebarSymbolSize);
            const QRectF symbol(row.left() + look.sidebarSpacing, row.center().y() - side / 2, side, side);
            Symbols::draw(painter, SettingsPanes::symbol(panes[index]), symbol,
                          (selected ? Theme::palette.primary : Theme::palette.accent).color());
            painter.setPen(Theme::palette.primary.color());
            const QRectF text = row.adjusted(symbol.right() - row.left() + look.sidebarSpacing, 0, 0, 0);
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, SettingsPanes::rawValue(panes[index]));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const auto& panes = SettingsPanes::all();
        for (qsizetype index = 0; index < panes.size(); ++index) {
            if (rowRect(index).contains(event->position())) {
                m_select(panes[index]);
                return;
            }
        }
        // A click beside the rows keeps the selection.
    }

private:
    std::function<SettingsPane()> m_selected;
    std::function<void(SettingsPane)> m_select;
};

} // namespace

SettingsView::SettingsView(SettingsPane initial, const SettingsServices& services, std::function<void()> openConnections,
                           QWidget* parent)
    : QWidget(parent), m_services(services), m_openConnections(std::move(openConnections)), m_selected(initial),
      m_sidebar(new Sidebar([this] { return m_selected; }, [this](SettingsPane pane) { select(pane); })),
      m_title(TextLabel::plain({}, OverlayStyle::system(look.titleSize, QFont::Bold), Theme::palette.primary.color())), m_detail(new QVBoxLayout)
{
    setMinimumSize(int(look.minimumWidth), int(look.minimumHeight));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    m_detail->setContentsMargins(int(look.detailPadding), int(look.detailPadding), int(look.detailPadding), 0);
    m_detail->setSpacing(int(look.detailPadding) / 2);
    m_detail->addWidget(m_title);
    layout->addLayout(m_detail, 1);
    select(initial);
}

void SettingsView::select(SettingsPane pane)
{
    m_selected = pane;
    m_title->setText(SettingsPanes::rawValue(pane));
    if (m_pane) {
        m_pane->hide();
        m_pane->deleteLater();
    }
    switch (pane) {
    case SettingsPane::general:
        m_pane = new GeneralSettings(m_services);
        break;
    case SettingsPane::notifications:
        m_pane = new NotificationSettings(m_services);
        break;
    case SettingsPane::agents:
        m_pane = new AgentSettings(m_services, m_openConnections);
        break;
    case SettingsPane::about:
        m_pane = new AboutSettings(m_services);
        break;
    }
    m_detail->addWidget(m_pane, 1);
    m_pane->show();
    m_sidebar->update();
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look.background.color());
}
