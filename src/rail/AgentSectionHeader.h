#pragma once

#include <QWidget>

// The header of one project group in the agent list: a folder symbol and the group's name, 12-point
// semibold in the secondary colour, one line, sitting at the bottom left of a row at least 30 tall.
class AgentSectionHeader final : public QWidget {
    Q_OBJECT
public:
    // `title` is the group's project label, from outside; it is shown as plain text.
    explicit AgentSectionHeader(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    // The symbol's and the text's boxes.
    [[nodiscard]] QRectF iconBox() const;
    [[nodiscard]] QRectF textBox() const;

    [[nodiscard]] static QFont font();
    // Every header's height: its line and the room below it, at least 30.
    [[nodiscard]] static int shownHeight();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
