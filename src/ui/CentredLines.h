#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

// Paragraphs of text, each line centred and wrapped to the width, with extra space between lines.
// Always as tall as its lines need. With `Fit::wholeLines` each paragraph is one line: when the widest
// does not fit, every line is drawn a size smaller, down to four fifths of the font, and wraps only then.
class CentredLines final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { wrap, wholeLines };
    // How far `Fit::wholeLines` shrinks the font before a line wraps.
    static constexpr double smallestScale = 0.8;

    CentredLines(QStringList paragraphs, const QFont& font, const QColor& color, double extraSpacing,
                 QWidget* parent = nullptr, Fit fit = Fit::wrap);

    void setParagraphs(QStringList paragraphs);
    [[nodiscard]] QString text() const { return m_paragraphs.join('\n'); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override { return {0, heightForWidth(width())}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The font the lines are drawn in at `width`.
    [[nodiscard]] QFont fitted(int width) const;
    // The largest size of `drawn`, down to four fifths of it, at which every line fits in `width`.
    [[nodiscard]] QFont fittedFrom(QFont drawn, int width) const;
    // Lays the paragraphs out in `width` and returns their height; draws them when given a painter.
    double layoutLines(int width, QPainter* painter) const;

    QStringList m_paragraphs;
    QColor m_color;
    double m_extra;
    Fit m_fit;
    struct Fitted {
        int width;
        QFont font;   // the font it was worked out from
        QFont drawn;
    };
    mutable std::optional<Fitted> m_fitted;
};
