/*
 * Declares a settings pane that builds its widgets in the constructor and hands out pointers to
 * some of them.
 */
#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class SettingsSwitch;

// The Notifications pane: the two alert sounds with a preview each, and the two banners.
class NotificationSettings final : public QWidget {
    Q_OBJECT
public:
    // Keeps a reference to `services` and calls into it on later clicks, so it must outlive the
    // pane.
    explicit NotificationSettings(const SettingsServices& services, QWidget* parent = nullptr);

    // These pointers are borrowed: the pane's widget tree owns the widgets and deletes them with
    // it.
    [[nodiscard]] SettingsSwitch* soundFinished() const { return m_soundFinished; }
    [[nodiscard]] SettingsSwitch* bannerDone() const { return m_bannerDone; }
    [[nodiscard]] SettingsSwitch* bannerNeedsYou() const { return m_bannerNeedsYou; }
    [[nodiscard]] QWidget* previewFinished() const { return m_previewFinished; }
    [[nodiscard]] QWidget* previewNeedsYou() const { return m_previewNeedsYou; }
    [[nodiscard]] QLabel* bannersFooter() const { return m_bannersFooter; }

private:
    const SettingsServices& m_services;
    SettingsSwitch* m_soundFinished = nullptr;
    SettingsSwitch* m_bannerDone = nullptr;
    SettingsSwitch* m_bannerNeedsYou = nullptr;
    QWidget* m_previewFinished = nullptr;
    QWidget* m_previewNeedsYou = nullptr;
    QLabel* m_bannersFooter = nullptr;
};
