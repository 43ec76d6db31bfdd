#pragma once

#include "model/HerdrAgent.h"
#include "model/ProviderUsage.h"
#include "rail/SelectorRules.h"
#include "ui/PanelScrollArea.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AgentOverlaySurface;
class AgentSectionHeader;
class HerdrAgentRow;
class PanelBloom;
class PanelTitle;
class QAbstractButton;
class QVBoxLayout;
class SkelbruneModel;
class UsagePage;
class UsageRingsSummary;

// The agents panel's default page: every listed agent grouped by project under a heading that sums up
// their lights, with the usage rings below; or the usage page while the model's `showingUsage` is set.
// Pointing at a row previews the agent, clicking it (or choosing it with the arrow keys and Return)
// opens its conversation; Escape closes the panel. Stands on the overlay pane and blooms in with the
// panel. Keeps only the keyboard selection; everything else is read from the model and its hub.
class AgentSelectorPanel final : public QWidget {
    Q_OBJECT
public:
    // `close` hides the panel; `width` is the page's width (the model's `selectorWidth`).
    AgentSelectorPanel(SkelbruneModel& model, std::function<void()> close, double width, QWidget* parent = nullptr);
    ~AgentSelectorPanel() override;

    // The page's height for the model's rows and the hub's discovery error, plus the pane's margins: the
    // panel window's height.
    [[nodiscard]] double panelHeight() const;
    // The height the discovery error line takes under the list of a page `width` wide; none without one.
    [[nodiscard]] static double errorLineHeight(const std::optional<QString>& error, double width);
    // The panel window's height while it shows the usage page of `rows` on a page `width` wide: what the
    // page shows, with the padding and the pane's margins, up to the list's greatest height.
    [[nodiscard]] static double usagePanelHeight(const QList<ProviderUsage>& rows, double width);
    // The panel window's height while it shows the agent list of `model` on a page `width` wide: as tall as
    // its rows and group headers, with the discovery error line, the chrome and the pane's margins.
    [[nodiscard]] static double listPanelHeight(const SkelbruneModel& model, double width);
    void setWidth(double width);

    [[nodiscard]] const std::optional<QString>& keyboardSelection() const { return m_keyboard; }
    // What the page shows now.
    [[nodiscard]] QList<HerdrAgentRow*> rows() const;
    [[nodiscard]] QList<AgentSectionHeader*> headers() const;
    [[nodiscard]] QString summary() const;
    [[nodiscard]] bool showsEmptyState() const { return m_empty != nullptr; }
    // The discovery error line's text, empty while hidden.
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] QAbstractButton* usageEntry() const { return m_usageEntry; }
    [[nodiscard]] QAbstractButton* newSessionButton() const { return m_newSession; }
    [[nodiscard]] QAbstractButton* hideButton() const { return m_hide; }
    [[nodiscard]] UsagePage* usagePage() const { return m_usage; }
    [[nodiscard]] QScrollArea* list() const { return m_scroll; }
    [[nodiscard]] AgentOverlaySurface& surface() const { return *m_surface; }
    [[nodiscard]] PanelBloom& bloom() const { return *m_bloom; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAgentsPage();
    void refresh();
    void rebuildList();
    void refreshSelection();
    void showPage();
    void moveSelection(SelectorRules::Move move);
    [[nodiscard]] QList<HerdrAgent> flat() const;
    [[nodiscard]] bool selected(const HerdrAgent& agent) const;
    HerdrAgentRow* makeRow(const HerdrAgent& agent);

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    double m_width;
    std::optional<QString> m_keyboard;

    AgentOverlaySurface* m_surface;
    PanelBloom* m_bloom = nullptr;
    QWidget* m_pages = nullptr;
    QWidget* m_agentsPage = nullptr;
    UsagePage* m_usage = nullptr;
    PanelTitle* m_title = nullptr;
    QAbstractButton* m_newSession = nullptr;
    QAbstractButton* m_hide = nullptr;
    PanelScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_empty = nullptr;
    QList<QPointer<AgentSectionHeader>> m_headers;
    QHash<QString, HerdrAgentRow*> m_rows;
    QList<HerdrAgentRow*> m_order;
    QWidget* m_error = nullptr;
    QAbstractButton* m_usageEntry = nullptr;
    UsageRingsSummary* m_rings = nullptr;
};
