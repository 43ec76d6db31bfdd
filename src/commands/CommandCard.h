#pragma once

#include <QWidget>

// The one container of the command cards: the content inset by 12 on every edge, as wide as the card is
// offered and as high as the content, on the glass surface with corners of 18.
class CommandCard final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit CommandCard(QWidget* content, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};
