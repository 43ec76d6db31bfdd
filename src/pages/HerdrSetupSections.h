#pragma once

#include "model/AgentProvider.h"
#include "model/ConnectionState.h"
#include "model/HerdrIntegration.h"
#include "ui/LineField.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class CodexDailyButton;
class HerdrClient;
class OverlayTextButton;
class QAbstractButton;
class QLabel;
class QLineEdit;
class StatusDot;
class QVBoxLayout;
class QWidget;

namespace HerdrSetupTexts {
// The text of each provider's state.
[[nodiscard]] QString stateText(ConnectionState state);
// Each whitespace-separated word with its first letter in upper case and the rest in lower case.
[[nodiscard]] QString capitalized(const QString& text);
} // namespace HerdrSetupTexts

// Everything the connections page shows, read in one go: the hub's published state and the values the
// agents panel passes in. The page reads it once per event-loop turn and each section renders its part of
// it only when that part differs from the reading shown before.
struct HerdrSetupReading {
    using Connections = std::map<AgentProvider, ConnectionState>;

    QString status;
    qsizetype codexConversations = 0;
    std::optional<QString> codexError;
    std::optional<QString> launchError;
    Connections connections;
    std::optional<QString> statusMessage;
    bool connected = false;
    // Connecting, or starting Herdr's background session.
    bool connecting = false;
    std::optional<QString> error;
    qsizetype terminalConversations = 0;
    bool integrationBusy = false;
    QList<HerdrIntegration> integrations;
    bool detectedIntegrations = false;
    std::optional<QString> integrationMessage;
    // Each agent's title and state line, as shown.
    QList<QPair<QString, QString>> agents;
    bool active = false;
    QString executablePath;
    QString sessionName;

    bool operator==(const HerdrSetupReading&) const = default;

    [[nodiscard]] static HerdrSetupReading read(const HerdrClient& hub, Connections connections,
                                                std::optional<QString> statusMessage);
};

// A part of the page: builds its widgets into the page's column and shows its part of each reading.
class HerdrSetupSection {
public:
    virtual ~HerdrSetupSection() = default;
    // `before`: the reading shown last; none the first time.
    virtual void render(const HerdrSetupReading& now, const HerdrSetupReading* before) = 0;
};

// The live Codex conversations line, the buttons for the two sheets and the Codex and launch errors.
class SetupCodexSection final : public HerdrSetupSection {
public:
    SetupCodexSection(QVBoxLayout& items, std::function<void()> openSaved, std::function<void()> openCatalogue);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;

    CodexDailyButton* savedButton = nullptr;
    CodexDailyButton* catalogueButton = nullptr;

private:
    QLabel* m_line = nullptr;
    QLabel* m_codexError = nullptr;
    QLabel* m_launchError = nullptr;
};

// A row per provider with its sign-in state (and "Sign in…" where it is offered), and the status message.
class SetupProvidersSection final : public HerdrSetupSection {
public:
    SetupProvidersSection(QVBoxLayout& items, std::function<void(AgentProvider)> signIn);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;

    QList<QWidget*> rows;

private:
    std::function<void(AgentProvider)> m_signIn;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_message = nullptr;
};

// The Herdr connection's state: its dot, text and spinner, its error and the conversations found.
class SetupHerdrSection final : public HerdrSetupSection {
public:
    explicit SetupHerdrSection(QVBoxLayout& items);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;

    QWidget* spinner = nullptr;

private:
    StatusDot* m_dot = nullptr;
    QLabel* m_state = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_conversations = nullptr;
};

// Herdr's agent integrations: "Check", a row per integration with its install or repair button, "Set up
// detected agents" and the last message.
class SetupIntegrationsSection final : public HerdrSetupSection {
public:
    SetupIntegrationsSection(QVBoxLayout& items, HerdrClient& hub);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;
    [[nodiscard]] QList<CodexDailyButton*> buttons() const;

    QWidget* spinner = nullptr;
    CodexDailyButton* check = nullptr;
    CodexDailyButton* setUpDetected = nullptr;

private:
    HerdrClient& m_hub;
    QVBoxLayout* m_rows = nullptr;
    QList<QWidget*> m_rowWidgets;
    QLabel* m_message = nullptr;
};

// Each known agent's title and whether its session is linked.
class SetupAgentsSection final : public HerdrSetupSection {
public:
    explicit SetupAgentsSection(QVBoxLayout& items);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;

private:
    QVBoxLayout* m_rows = nullptr;
    QList<QWidget*> m_rowWidgets;
};

// "Advanced": the Herdr program and session fields, folded away until expanded; fixed while connected.
class SetupAdvancedSection final : public HerdrSetupSection {
public:
    SetupAdvancedSection(QVBoxLayout& items, HerdrClient& hub, std::function<void()> toggle,
                         std::function<void()> choose);
    void render(const HerdrSetupReading& now, const HerdrSetupReading* before) override;
    void setExpanded(bool expanded);

    QAbstractButton* toggle = nullptr;
    QWidget* content = nullptr;
    LineField* executable = nullptr;
    LineField* session = nullptr;
};
