#pragma once

#include "ui/Spinner.h"

#include <QAbstractButton>

// The round button at the end of the reply row: send (the accent "arrow.up" when a message may go, a
// spinner while one is going) or stop ("stop.fill" on a light circle, a spinner while stopping).
class ComposerActionButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mode { send, stop };

    explicit ComposerActionButton(QWidget* parent = nullptr);

    // `busy` is sending for `send` and stopping for `stop`; `ready` is whether a message may be sent.
    void present(Mode mode, bool busy, bool ready, const QString& label, const QString& help);
    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    // The symbol drawn now; empty while the spinner shows.
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mode m_mode = Mode::send;
    bool m_busy = false;
    bool m_ready = false;
    Spinner m_spinner;
};
