#pragma once

#include <QTextBrowser>

#include <memory>
#include <optional>

// A message's formatted text, selectable with the mouse, its links reported by linkActivated; or plain
// text (plain()). Laid out once per width it is asked about and drawn only where it is exposed: a message
// can be many screens tall, and a scroll view shows a page of it. It never scrolls itself; whoever holds
// it gives it the height heightForWidth asks for.
class MessageText final : public QTextBrowser {
    Q_OBJECT
public:
    // `plain` is the text as `html` shows it, without its marks.
    MessageText(const QString& html, const QString& plain, const QFont& font, const QColor& color,
                QWidget* parent = nullptr);
    ~MessageText() override;
    // `text` shown as it is, never read as marks: outside text prepared by OutsideText::selectableBlock.
    [[nodiscard]] static MessageText* plain(const QString& text, const QFont& font, const QColor& color,
                                            QWidget* parent = nullptr);

    // The width of its widest paragraph laid out without wrapping, at most `limit`: reaching `limit`
    // says nothing about how much wider it is. Measured only when the characters alone cannot tell.
    [[nodiscard]] int idealWidth(int limit) const;
    // How many times the text was laid out: once per width asked about.
    [[nodiscard]] int layouts() const { return m_layouts; }
    // What it shows, laid out or not yet.
    [[nodiscard]] const QTextDocument* shown() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent* event) override;

signals:
    void linkActivated(const QString& link);

private:
    static void configure(QTextDocument& document, const QFont& font);
    // Gives `document` the text.
    void fill(QTextDocument& document) const;

    QString m_html;
    bool m_plain = false;  // m_html is the plain text itself
    mutable bool m_filled = false;  // the view's document holds the text
    mutable std::unique_ptr<QTextDocument> m_aside;  // the text read before it was shown, for shown()
    mutable int m_width = -1;  // the width the document is laid out at
    mutable int m_layouts = 0;
    mutable int m_height = 0;
    // Characters of the longest paragraph, times the narrowest a character can be.
    double m_leastWidest = 0;
    mutable std::optional<int> m_ideal;
};
