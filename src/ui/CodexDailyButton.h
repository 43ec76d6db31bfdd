#pragma once

#include "ui/Theme.h"

#include <QAbstractButton>

#include <functional>

// A button of the Codex controls panel and the connections page: its label padded on a faint rounded fill
// that deepens while pressed; the whole button faded while disabled; reached by Tab alone (a click takes no
// focus) and ringed while Tab has brought the keyboard to it.
class CodexDailyButton final : public QAbstractButton {
    Q_OBJECT
public:
    CodexDailyButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);

    // The label's colour (the current tab's is blue).
    void setLabelColor(Theme::Rgba color);
    [[nodiscard]] Theme::Rgba labelColor() const { return m_color; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme::Rgba m_color;
};
