#pragma once

#include "BuildConfig.h"
#include "model/PanelTab.h"
#include "settings/SettingsPane.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>

class AgentOverlaySurface;
class PanelBloom;
class QAbstractButton;
class QLabel;
class SkelbruneModel;

// What the settings card reaches beyond the app model: the settings window, the quit sequence and the
// build's texts. The shell fills the functions; the texts default to this build's.
struct SettingsCardActions {
    std::function<void(SettingsPane pane)> showSettings;
    std::function<void()> quit;
    QString version = QCoreApplication::applicationVersion();
    QString buildNumber = QString::fromUtf8(BuildConfig::buildNumber);
    // Empty: "Send feedback" is not offered.
    QString feedbackURL = QString::fromUtf8(BuildConfig::feedbackURL);
};

// The agents panel's settings page: four summary rows that lead where each is changed, and the actions
// new session, hide for two hours, refresh, feedback and quit. Keeps no state: every text is read from
// the model, the hub and the preferences when it is drawn. Escape closes it.
class SettingsCard final : public QWidget {
    Q_OBJECT
public:
    SettingsCard(SkelbruneModel& model, double width, std::function<void()> close, SettingsCardActions actions,
                 QWidget* parent = nullptr);

    // The clickable lines by title ("Accounts", "Hide for 2 hours", …), and the header's close button.
    [[nodiscard]] QAbstractButton* line(const QString& title) const;
    [[nodiscard]] QAbstractButton* closeButton() const { return m_closeButton; }
    // The value shown in a summary row.
    [[nodiscard]] QString value(const QString& title) const;
    [[nodiscard]] QString versionText() const;

    void setWidth(double width);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addRows(QWidget* box);
    void addActions(QWidget* list);
    void openPage(PanelTab tab);
    void refreshLines();

    SkelbruneModel& m_model;
    std::function<void()> m_close;
    SettingsCardActions m_actions;
    AgentOverlaySurface* m_surface;
    PanelBloom* m_bloom = nullptr;
    QLabel* m_version = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QList<QAbstractButton*> m_lines;
};
