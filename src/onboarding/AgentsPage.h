#pragma once

#include "model/HerdrAgent.h"
#include "onboarding/OnboardingPage.h"

#include <QPointer>

#include <functional>

class AgentsList;
class OnboardingButton;
class ScanArt;
class SkelbruneModel;

// The tour's agents step: 0.9 s of looking, then up to three of the hub's agents revealed 0.26 s apart,
// each with its icon, title and status line, and a column of their lights beside the mascot. After the
// reveal it follows the hub's list; with no agents it says how to start one. Return presses "Continue".
class AgentsPage final : public OnboardingPage {
    Q_OBJECT
public:
    AgentsPage(SkelbruneModel& model, std::function<void()> next, QWidget* parent = nullptr);

    // "Found 1 agent", "Found 5 agents".
    [[nodiscard]] static QString foundTitle(qsizetype count);

    [[nodiscard]] bool scanning() const { return m_scanning; }
    [[nodiscard]] int shown() const { return m_shown; }
    // The titles of the rows shown, top to bottom.
    [[nodiscard]] QStringList rowTitles() const;
    // Rows on screen, those still fading out included.
    [[nodiscard]] int drawnRows() const;
    // The overflow line; empty while it is not shown.
    [[nodiscard]] QString overflow() const;
    [[nodiscard]] ScanArt* art() const { return m_art; }
    [[nodiscard]] OnboardingButton* continueButton() const { return m_continue; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Parts {
        ScanArt* art;
        AgentsList* list;
        OnboardingButton* button;
    };
    AgentsPage(SkelbruneModel& model, std::function<void()> next, Parts parts, QWidget* parent);

    [[nodiscard]] QList<HerdrAgent> primary() const;
    void endScan();
    void revealNext(int target);
    void hubChanged();
    void refresh();

    QPointer<SkelbruneModel> m_model;
    std::function<void()> m_next;
    ScanArt* m_art;
    AgentsList* m_list;
    OnboardingButton* m_continue;
    bool m_scanning = true;
    bool m_started = false;
    int m_shown = 0;
    qsizetype m_count = 0;
};
