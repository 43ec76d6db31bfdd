#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

// One line of text that is cut at its end with "…" where it is given less width than the text takes: it
// asks for the whole text's width yet takes any width its row leaves it, so a long text never widens its
// window. Plain text only; outside text comes prepared with OutsideText, and the whole of it is the tooltip.
class ElidedLine final : public QWidget {
    Q_OBJECT
public:
    ElidedLine(const QString& shown, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    // The text as the line holds it, and as it is drawn at the present width.
    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};
