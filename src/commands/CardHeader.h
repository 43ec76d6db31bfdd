#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class CircleIconButton;
class QLabel;

// The title line of a command card: the title, an optional one-line subtitle below it, and the round
// "xmark" button labelled "Close" that calls `close`. Texts are shown as plain text; outside text must
// already be prepared with OutsideText.
class CardHeader final : public QWidget {
    Q_OBJECT
public:
    CardHeader(const QString& title, const std::optional<QString>& subtitle, std::function<void()> close,
               QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    // Nothing without a subtitle.
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitle; }
    [[nodiscard]] CircleIconButton* closeButton() const { return m_close; }

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    CircleIconButton* m_close;
};
