#pragma once

#include "model/HerdrMachine.h"
#include "model/HerdrProvider.h"
#include "platform/UrlOpener.h"
#include "ui/LineField.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class AgentOverlaySurface;
class CodexDailyButton;
class HerdrClient;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The sheet of the saved SSH machines and the agent programs Herdr can run: each machine with its
// connection state, each program with whether it is installed here, what Skelbrune offers for it and its
// integration with a button to set it up or check it. A search narrows the programs by name. Reads the
// hub's published state; its only actions are the integration buttons, the guide link and "Done".
class HerdrCatalogueView final : public QWidget {
    Q_OBJECT
public:
    HerdrCatalogueView(HerdrClient& client, std::function<void()> close, platform::UrlOpener opener = platform::defaultUrlOpener(),
                       QWidget* parent = nullptr);

    // Whether a provider's `name` passes `search`: an empty search, or the name holding it, ignoring case.
    [[nodiscard]] static bool matches(const HerdrProvider& provider, const QString& search);
    // A machine's state line, from the hub's errors, connected machines and remote agents.
    [[nodiscard]] static QString machineState(const HerdrClient& client, const HerdrMachine& machine);

    [[nodiscard]] QLineEdit* searchField() const { return &m_search->edit(); }
    [[nodiscard]] CodexDailyButton* doneButton() const { return m_done; }
    // The names of the provider cards shown now, in order.
    [[nodiscard]] QStringList shownProviders() const;
    // The card of a provider (shown or not) and of a saved machine; null when there is none.
    [[nodiscard]] QWidget* providerCard(const QString& id) const { return m_providerCards.value(id); }
    [[nodiscard]] QWidget* machineCard(const QString& id) const;
    [[nodiscard]] QLabel* machineListErrorLabel() const { return m_listError; }
    [[nodiscard]] QLabel* noMachinesLabel() const { return m_noMachines; }
    // The pane's size: the sheet's size inside the overlay margin.
    [[nodiscard]] QSize paneSize() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ProviderCard {
        HerdrProvider provider;
        QWidget* card = nullptr;
        QLabel* availability = nullptr;
        QLabel* integration = nullptr;        // null for a provider without an integration
        CodexDailyButton* button = nullptr;   // null for a provider without an integration
    };

    void build();
    QWidget* buildProviderCard(const HerdrProvider& provider);
    void refresh();
    void refreshMachines();
    void refreshProvider(const ProviderCard& card) const;
    void pressIntegration(const HerdrProvider& provider) const;

    HerdrClient& m_client;
    std::function<void()> m_close;
    platform::UrlOpener m_opener;
    AgentOverlaySurface* m_surface = nullptr;
    LineField* m_search = nullptr;
    CodexDailyButton* m_done = nullptr;
    QLabel* m_listError = nullptr;
    QLabel* m_noMachines = nullptr;
    QVBoxLayout* m_machineList = nullptr;
    QList<HerdrMachine> m_shownMachines;
    QList<QWidget*> m_machineCards;
    QList<ProviderCard> m_cards;
    QHash<QString, QWidget*> m_providerCards;
};
