#pragma once

#include <QWidget>

// An application's icon: its desktop entry's theme icon stretched to the frame, else a faint rounded
// square. Looked up at every paint; nothing is cached.
class AppIconView final : public QWidget {
    Q_OBJECT
public:
    AppIconView(const QString& bundleID, double size, QWidget* parent = nullptr);

    // Whether an icon was found for the application (false: the placeholder shows).
    [[nodiscard]] bool hasIcon() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_bundleID;
};
