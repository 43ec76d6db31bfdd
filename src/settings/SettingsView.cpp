/*
 * Lays out a list of panes beside a column with the title and the current pane. A new row in the
 * list calls `select`, which replaces the pane widget and then sets the list's row with signals
 * blocked, so a choice by code and one in the list end in the same state without calling each
 * other in turn. The delegate reads a row's pane from Qt::UserRole, while the list maps rows by
 * their position in SettingsPanes::all(), so both must follow that order.
 */
#include "settings/SettingsView.h"

#include "settings/AboutSettings.h"
#include "settings/AgentSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/NotificationSettings.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsTheme.h"
#include "ui/FocusRing.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// One row of the pane list: the pane's symbol and name, the selected row filled with the accent colour
// and, while the keyboard brought the focus to the list, ringed.
class SidebarRow final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the fill, then the focus ring, then symbol and name. The base class is not called, so
    // the style's own selection and focus marks do not appear.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto pane = static_cast<SettingsPane>(index.data(Qt::UserRole).toInt());
        const QRectF row = option.rect;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        // The view uses one painter for its rows, so pen, brush, font and render hint must not
        // leak into the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(SettingsTheme::window.sidebarRow.selected.color());
            painter->drawRoundedRect(row, SettingsTheme::window.sidebarRow.radius,
                                     SettingsTheme::window.sidebarRow.radius);
        }
        // The focus the window hands the list as it opens, or a click, leaves it clear.
        if (option.state.testFlag(QStyle::State_HasFocus) && option.widget && FocusRing::shown(*option.widget)) {
            // A pen is centred on its path, so the ring moves in by half its width to stay inside
            // the row: a width of 2 would give an inset of 1.
            const double inset = Theme::focusRing.width / 2;
            painter->setPen(QPen(Theme::focusRing.color.color(), Theme::focusRing.width));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(row.adjusted(inset, inset, -inset, -inset),
                                     SettingsTheme::window.sidebarRow.radius, SettingsTheme::window.sidebarRow.radius);
        }
        const double side = Symbols::side(SettingsTheme::window.sidebarSymbolSize);
        const QRectF symbol(row.left() + SettingsTheme::window.sidebarSpacing, row.center().y() - side / 2, side, side);
        // On the selected row the accent colour is already the fill, so the symbol switches to the
        // text colour to stay visible.
        Symbols::draw(*painter, SettingsPanes::symbol(pane), symbol, (selected ? Theme::palette.primary : Theme::palette.accent).color());
        painter->setFont(OverlayStyle::system(SettingsTheme::window.sidebarFontSize));
        painter->setPen(Theme::palette.primary.color());
        // `adjusted` adds to the row's left edge, so that edge is taken off the symbol's right
        // first. With a spacing of 8 and a symbol side of 16, the name starts 8 + 16 + 8 = 32 into
        // the row.
        const QRectF text = row.adjusted(symbol.right() - row.left() + SettingsTheme::window.sidebarSpacing, 0, 0, 0);
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, SettingsPanes::rawValue(pane));
        painter->restore();
    }

    // Only the height matters here; the list lays its rows out across the viewport, so the width
    // can be 0.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {0, int(SettingsTheme::window.sidebarRow.height)};
    }
};

// The list of panes, one row per pane. A list view rather than a painted strip, so Tab reaches it, the
// arrow keys move through it and a screen reader names its rows.
class Sidebar final : public QListWidget {
public:
    explicit Sidebar(std::function<void(SettingsPane)> select)
    {
        setFixedWidth(int(SettingsTheme::window.sidebarWidth));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setUniformItemSizes(true);
        const int padding = int(SettingsTheme::window.sidebarPadding);
        setViewportMargins(padding, padding, padding, padding);
        setItemDelegate(new SidebarRow(this));
        QPalette colours = palette();
        colours.setColor(QPalette::Base, SettingsTheme::window.sidebar.color());
        colours.setColor(QPalette::Window, SettingsTheme::window.sidebar.color());
        setPalette(colours);
        setAutoFillBackground(true);
        viewport()->setCursor(Qt::PointingHandCursor);
        for (const SettingsPane pane : SettingsPanes::all()) {
            auto* item = new QListWidgetItem(SettingsPanes::rawValue(pane), this);
            item->setData(Qt::UserRole, static_cast<int>(pane));
        }
        // Connected after the rows are added, so filling the list cannot report a pane.
        // SettingsView makes this list before its title and detail layout, which the callback
        // needs.
        connect(this, &QListWidget::currentRowChanged, this, [select = std::move(select)](int row) {
            // Row -1 means that no row is current, and there is no pane to look up for it.
            if (row >= 0) {
                select(SettingsPanes::all().at(row));
            }
        });
    }

    // Shows `pane` as the selected row without reporting it back.
    void showPane(SettingsPane pane)
    {
        // Without the blocker, a pane chosen by code would come back through `currentRowChanged`
        // and be built a second time. The selection model is a separate object, so the row still
        // changes on screen.
        const QSignalBlocker quiet(this);
        setCurrentRow(int(SettingsPanes::all().indexOf(pane)));
    }

protected:
    // A pane is always open, so nothing takes the selection off its row: a list deselects the selected row
    // on Ctrl+click and Ctrl+Space.
    [[nodiscard]] QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const override
    {
        const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        // NoUpdate keeps the selection as it is; other commands, such as the one of a plain click
        // on another row, pass unchanged.
        return command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)
                   ? QItemSelectionModel::NoUpdate
                   : command;
    }
};

} // namespace

// `services` is kept by reference and must outlive this view. SettingsWindow passes its own
// member, which is destroyed after the window that holds the view.
SettingsView::SettingsView(SettingsPane initial, const SettingsServices& services,
                           std::function<void()> openConnections, QWidget* parent) :
      QWidget(parent),
      m_services(services), m_openConnections(std::move(openConnections)), m_selected(initial),
      m_sidebar(new Sidebar([this](SettingsPane pane) { select(pane); })),
      m_title(TextLabel::plain({}, OverlayStyle::system(SettingsTheme::window.titleSize, QFont::Bold),
                               Theme::palette.primary.color())),
      m_detail(new QVBoxLayout)
{
    setMinimumSize(int(SettingsTheme::window.minimumWidth), int(SettingsTheme::window.minimumHeight));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    m_detail->setContentsMargins(int(SettingsTheme::window.detailPadding), int(SettingsTheme::window.detailPadding),
                                 int(SettingsTheme::window.detailPadding), 0);
    m_detail->setSpacing(int(SettingsTheme::window.detailPadding) / 2);
    m_detail->addWidget(m_title);
    layout->addLayout(m_detail, 1);
    // Comes last because it needs the title and a detail layout that already belongs to this
    // widget: adding the pane to that layout is what gives it a parent.
    select(initial);
}

void SettingsView::select(SettingsPane pane)
{
    m_selected = pane;
    m_title->setText(SettingsPanes::rawValue(pane));
    // The old pane may still be on the call stack when one of its own controls led here, so its
    // deletion waits for the event loop. Hiding it takes it out of the layout at once, so the two
    // panes never share the space.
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
    // The stretch gives the pane the height that the title leaves over.
    m_detail->addWidget(m_pane, 1);
    m_pane->show();
    // Brings the list in line when the call came from code; after a choice in the list the row is
    // already current. The cast holds because the constructor makes `m_sidebar` as a Sidebar, a
    // type known only in this source file.
    static_cast<Sidebar*>(m_sidebar)->showPane(pane);
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsTheme::window.background.color());
}
