#pragma once

#include "platform/UpdateFramework.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The small window of a check the user asked for: the new version with a button to its notes, "up to
// date", or the failure sentence. Skelbrune cannot install an update itself, and the window says so. It is
// dark like the settings window it opens from; Return and Escape close it like "OK".
class UpdateWindow final : public QWidget {
    Q_OBJECT
public:
    UpdateWindow(const platform::UpdateCheck& check, const QString& currentVersion, std::function<void()> closed,
                 QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // Shows the one update window for `check`, replacing an earlier one (which counts as closed), centred
    // over `over`'s window, else mid-screen: a plain window like Settings, above only while it is active.
    static void present(const platform::UpdateCheck& check, const QString& currentVersion,
                        std::function<void()> closed, QWidget* over = nullptr);

    [[nodiscard]] QString headline() const;
    [[nodiscard]] QString detail() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish();

    QLabel* m_headline;
    QLabel* m_detail;
    std::function<void()> m_closed;
};
