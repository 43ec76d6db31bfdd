#pragma once

#include "ui/Theme.h"

#include <QFont>
#include <QString>
#include <QWidget>

// Plain text on at most `lines` lines, wrapped at words, the last line shortened with "…" when the
// text goes on. The text is drawn, never read as markup; outside text must already be prepared with
// OutsideText.
class LineClampLabel final : public QWidget {
    Q_OBJECT
public:
    LineClampLabel(const QFont& font, const Theme::Rgba& color, int lines, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    // The lines as drawn at `width`, the last one shortened when the text goes on.
    [[nodiscard]] QStringList shownLines(int width) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
    Theme::Rgba m_color;
    int m_lines;
    QString m_text;
};
