#pragma once

#include <QIcon>
#include <QWidget>

namespace platform {
class ApplicationIcons;
}

// An application's icon: its desktop entry's theme icon stretched to the frame; for tmux, which has none,
// a tile of its own while it is installed; else a faint rounded square with a terminal symbol. The entry is read when the view
// is made and on `reload`, never while painting: the tour's sky repaints many times a second.
class AppIconView final : public QWidget {
    Q_OBJECT
public:
    AppIconView(const QString& bundleID, double size, QWidget* parent = nullptr);
    // `icons` must outlive the view.
    AppIconView(const QString& bundleID, double size, const platform::ApplicationIcons& icons, QWidget* parent = nullptr);

    // Whether an icon was found for the application (false: the placeholder shows).
    [[nodiscard]] bool hasIcon() const { return !m_icon.isNull(); }
    // Reads the application's entry again (the page's state for it changed: it may have been installed).
    void reload();
    // The check found the application missing: the placeholder shows, also for tmux's own tile.
    void setMissing(bool missing);
    [[nodiscard]] const QString& bundleID() const { return m_bundleID; }
    // Whether the faint placeholder is drawn, not the application's icon or tile.
    [[nodiscard]] bool showsPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_bundleID;
    const platform::ApplicationIcons& m_icons;
    QIcon m_icon;
    bool m_missing = false;
};
