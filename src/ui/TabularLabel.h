#pragma once

#include <QColor>
#include <QWidget>

// One line of plain text whose digits are tabular (TabularDigits): a figure that changes keeps its width.
class TabularLabel final : public QWidget {
    Q_OBJECT
public:
    TabularLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};
