#pragma once

#include "actions/HerdrIntegration.h"
#include "model/AgentProvider.h"
#include "model/ConnectionState.h"
#include "model/HerdrAgent.h"
#include "platform/UrlOpener.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AgentOverlaySurface;
class QAbstractButton;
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
class QVBoxLayout;

namespace platform {
class FileChooser;
}

// The agents panel's connections page ("This computer"): how Skelbrune is connected here and the means to
// repair it. Live Codex conversations, the providers' sign-in, the Herdr connection, Herdr's agent
// integrations, each known agent's session link, documentation links and the "Advanced" program and
// session fields; a bottom bar connects or disconnects Herdr. Two sheets open from it: the saved Codex
// conversations and the providers-and-machines catalogue. Holds only which of those is open and whether
// "Advanced" is expanded; everything else is the hub's published state, read again on every change.
class HerdrSetupView final : public QWidget {
    Q_OBJECT
public:
    using Connections = std::map<AgentProvider, ConnectionState>;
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

    // The text of each provider's state.
    [[nodiscard]] static QString stateText(ConnectionState state);
    // Each whitespace-separated word with its first letter in upper case and the rest in lower case.
    [[nodiscard]] static QString capitalized(const QString& text);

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
    [[nodiscard]] CodexDailyButton* checkButton() const { return m_check; }
    [[nodiscard]] CodexDailyButton* setUpDetectedButton() const { return m_setUpDetected; }
    [[nodiscard]] QWidget* advancedContent() const { return m_advancedContent; }
    [[nodiscard]] QLineEdit* executableField() const { return m_executable; }
    [[nodiscard]] QLineEdit* sessionField() const { return m_session; }
    [[nodiscard]] QWidget* integrationSpinner() const { return m_integrationSpinner; }
    [[nodiscard]] QWidget* connectionSpinner() const { return m_connectionSpinner; }
    // Every label of the scroll view shown now, as shown, top to bottom.
    [[nodiscard]] QStringList shownTexts() const;
    // The label showing `text` exactly, shown now; null when there is none.
    [[nodiscard]] QLabel* shownLabel(const QString& text) const;
    // The plain buttons of the integration rows shown now, in order.
    [[nodiscard]] QList<CodexDailyButton*> integrationButtons() const;
    // The "Sign in…" buttons shown now, in provider order.
    [[nodiscard]] QList<OverlayTextButton*> signInButtons() const;
    [[nodiscard]] QList<PanelTextButton*> links() const { return m_links; }
    [[nodiscard]] CodexDailyButton* savedConversationsButton() const { return m_savedButton; }
    [[nodiscard]] CodexDailyButton* catalogueButton() const { return m_catalogueButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildAdvanced();
    void refresh();
    void refreshProviders();
    void refreshIntegrations();
    void refreshAgents();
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
    QLabel* m_codexLine = nullptr;
    CodexDailyButton* m_savedButton = nullptr;
    CodexDailyButton* m_catalogueButton = nullptr;
    QLabel* m_codexError = nullptr;
    QLabel* m_launchError = nullptr;
    QVBoxLayout* m_providerRows = nullptr;
    QList<QWidget*> m_providerWidgets;
    QLabel* m_signInMessage = nullptr;
    QWidget* m_stateDot = nullptr;
    QLabel* m_stateText = nullptr;
    QWidget* m_connectionSpinner = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_conversations = nullptr;
    QWidget* m_integrationSpinner = nullptr;
    CodexDailyButton* m_check = nullptr;
    QVBoxLayout* m_integrationRows = nullptr;
    QList<HerdrIntegration> m_shownIntegrations;
    QList<QWidget*> m_integrationWidgets;
    CodexDailyButton* m_setUpDetected = nullptr;
    QLabel* m_integrationMessage = nullptr;
    QVBoxLayout* m_agentRows = nullptr;
    QList<QPair<QString, QString>> m_shownAgents;
    QList<QWidget*> m_agentWidgets;
    QList<PanelTextButton*> m_links;
    QAbstractButton* m_advancedToggle = nullptr;
    QWidget* m_advancedContent = nullptr;
    QLineEdit* m_executable = nullptr;
    QLineEdit* m_session = nullptr;
    OverlayTextButton* m_connect = nullptr;
};
