#pragma once

#include "model/AgentProvider.h"
#include "model/ConnectionState.h"
#include "model/HerdrAgent.h"
#include "pages/HerdrSetupSections.h"
#include "platform/UrlOpener.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AgentOverlaySurface;
class CodexDailyButton;
class CodexDailyControls;
class HerdrCatalogueView;
class HerdrClient;
class OverlayTextButton;
class PanelTextButton;
class PanelTitle;
class SheetLayer;
class QLabel;
class QLineEdit;

namespace platform {
class FileChooser;
}

// The agents panel's connections page ("This computer"): how Skelbrune is connected here and the means to
// repair it. Live Codex conversations, the providers' sign-in, the Herdr connection, Herdr's agent
// integrations, each known agent's session link, documentation links and the "Advanced" program and
// session fields; a bottom bar connects or disconnects Herdr. Two sheets open from it: the saved Codex
// conversations and the providers-and-machines catalogue. Holds only which of those is open and whether
// "Advanced" is expanded; everything else is the hub's published state, read once per event-loop turn in
// which it changed, and shown by the sections whose part of it differs.
class HerdrSetupView final : public QWidget {
    Q_OBJECT
public:
    using Connections = HerdrSetupReading::Connections;
    using SignIn = std::function<void(AgentProvider)>;

    struct Services {
        // Opens documentation pages; the default browser when empty.
        platform::UrlOpener openUrl;
        // Asks for the Herdr program; the app's file dialog when null.
        std::shared_ptr<platform::FileChooser> chooser;
    };

    // `width`: the pane's width; `signIn` empty: no "Sign in…" buttons.
    HerdrSetupView(HerdrClient& client, double width, std::function<void()> close, Connections connections,
                   std::optional<QString> statusMessage, SignIn signIn, Services services = {}, QWidget* parent = nullptr);
    ~HerdrSetupView() override;

    // The values the agents panel passes in again whenever the app model changes them.
    void setWidth(double width);
    void setConnections(const Connections& connections);
    void setStatusMessage(const std::optional<QString>& message);


    // The view state: "Advanced" expanded, and the two sheets presented. Setting a sheet's flag presents or
    // dismisses it.
    [[nodiscard]] bool advanced() const { return m_advanced; }
    void setAdvanced(bool advanced);
    [[nodiscard]] bool savedSessions() const { return m_savedSessions != nullptr; }
    void setSavedSessions(bool presented);
    [[nodiscard]] bool providerCatalogue() const { return m_catalogue != nullptr; }
    void setProviderCatalogue(bool presented);

    // The sheets' content while presented; null otherwise.
    [[nodiscard]] CodexDailyControls* savedSessionsSheet() const;
    [[nodiscard]] HerdrCatalogueView* catalogueSheet() const;

    // Parts, for tests and the gallery.
    [[nodiscard]] QSize paneSize() const;
    [[nodiscard]] PanelTitle* title() const { return m_title; }
    [[nodiscard]] OverlayTextButton* connectButton() const { return m_connect; }
    [[nodiscard]] CodexDailyButton* checkButton() const { return m_integrations->check; }
    [[nodiscard]] CodexDailyButton* setUpDetectedButton() const { return m_integrations->setUpDetected; }
    [[nodiscard]] QWidget* advancedContent() const { return m_advancedFields->content; }
    [[nodiscard]] QLineEdit* executableField() const { return &m_advancedFields->executable->edit(); }
    [[nodiscard]] QLineEdit* sessionField() const { return &m_advancedFields->session->edit(); }
    [[nodiscard]] QWidget* integrationSpinner() const { return m_integrations->spinner; }
    [[nodiscard]] QWidget* connectionSpinner() const { return m_herdr->spinner; }
    // Every label of the scroll view shown now, as shown, top to bottom.
    [[nodiscard]] QStringList shownTexts() const;
    // The label showing `text` exactly, shown now; null when there is none.
    [[nodiscard]] QLabel* shownLabel(const QString& text) const;
    // The plain buttons of the integration rows shown now, in order.
    [[nodiscard]] QList<CodexDailyButton*> integrationButtons() const;
    // The "Sign in…" buttons shown now, in provider order.
    [[nodiscard]] QList<OverlayTextButton*> signInButtons() const;
    [[nodiscard]] QList<PanelTextButton*> links() const { return m_links; }
    [[nodiscard]] CodexDailyButton* savedConversationsButton() const { return m_codex->savedButton; }
    [[nodiscard]] CodexDailyButton* catalogueButton() const { return m_codex->catalogueButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    // Reads the page's state at the end of this event-loop turn, once however many changes come in it.
    void schedule();
    // Reads the page's state now and renders the sections whose part of it changed.
    void publish();
    void toggleConnection();
    QCoro::Task<> chooseExecutable();
    // Shows `content` on the page's sheet layer, in place of any other sheet.
    QWidget* present(QWidget* content);
    void dismiss(QPointer<QWidget>& sheet);

    HerdrClient& m_client;
    double m_width;
    std::function<void()> m_close;
    Connections m_connections;
    std::optional<QString> m_statusMessage;
    SignIn m_signIn;
    Services m_services;
    bool m_advanced = false;
    // A sheet stands over the panel on the page's sheet layer, and goes and comes back with the page.
    SheetLayer* m_sheets = nullptr;
    QPointer<QWidget> m_savedSessions;
    QPointer<QWidget> m_catalogue;

    AgentOverlaySurface* m_surface = nullptr;
    QWidget* m_content = nullptr;
    PanelTitle* m_title = nullptr;
    std::unique_ptr<SetupCodexSection> m_codex;
    std::unique_ptr<SetupProvidersSection> m_providers;
    std::unique_ptr<SetupHerdrSection> m_herdr;
    std::unique_ptr<SetupIntegrationsSection> m_integrations;
    std::unique_ptr<SetupAgentsSection> m_agents;
    std::unique_ptr<SetupAdvancedSection> m_advancedFields;
    QList<PanelTextButton*> m_links;
    OverlayTextButton* m_connect = nullptr;
    // The reading the sections show; a change in a turn is read once, at its end.
    std::optional<HerdrSetupReading> m_shown;
    bool m_scheduled = false;
};
