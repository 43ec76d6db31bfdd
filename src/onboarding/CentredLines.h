#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// Paragraphs of text, each line centred and wrapped to the width, with extra space between lines.
// Always as tall as its lines need.
class CentredLines final : public QWidget {
    Q_OBJECT
public:
    CentredLines(QStringList paragraphs, const QFont& font, const QColor& color, double extraSpacing,
                 QWidget* parent = nullptr);

    void setParagraphs(QStringList paragraphs);
    [[nodiscard]] QString text() const { return m_paragraphs.join('\n'); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the paragraphs out in `width` and returns their height; draws them when given a painter.
    double layoutLines(int width, QPainter* painter) const;

    QStringList m_paragraphs;
    QColor m_color;
    double m_extra;
};
