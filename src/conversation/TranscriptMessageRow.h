#pragma once

#include "conversation/InlineMarkdown.h"
#include "conversation/StripBox.h"
#include "model/AgentTranscriptMessage.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class MessageText;
class QLabel;

// One user or reply message: the user's as a bubble on the trailing side, a reply as plain text on the
// leading side, both with light Markdown and the time underneath; its context menu's one item, "Copy",
// copies the text as stored.
class TranscriptMessageRow final : public QWidget, public StripBox {
    Q_OBJECT
public:
    explicit TranscriptMessageRow(const AgentTranscriptMessage& message, QWidget* parent = nullptr);

    [[nodiscard]] const AgentTranscriptMessage& message() const { return m_message; }
    // Rows are kept while id, text and timestamp stay; the role takes no part.
    [[nodiscard]] static bool same(const AgentTranscriptMessage& a, const AgentTranscriptMessage& b);

    // The formatted text of `text`, cached for the run: a miss finding more than 600 entries empties
    // the cache first. Main thread only.
    [[nodiscard]] static const InlineMarkdown::Formatted& markdown(const QString& text);
    [[nodiscard]] static qsizetype formattedCount();
    // An internet date-time with a zone designator ("Z" or "+hh:mm"), with or without fractional
    // seconds; nothing for any other form.
    [[nodiscard]] static std::optional<QDateTime> time(const std::optional<QString>& timestamp);
    // The time of day of `when` in the user's locale, hours and minutes, never the date.
    [[nodiscard]] static QString timeText(const QDateTime& when);

    [[nodiscard]] bool isUser() const;
    // The user's bubble is a box; a reply stands on no box (its frame is empty).
    [[nodiscard]] QRect frame() const override;
    void closeFrameAt(std::optional<int> y) override;
    [[nodiscard]] std::optional<int> frameClosedAt() const override { return m_closedAt; }
    [[nodiscard]] MessageText* textView() const { return m_text; }
    [[nodiscard]] QLabel* timeLabel() const { return m_time; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Geometry {
        QRect bubble;
        QRect text;
        QRect time;
        int height = 0;
    };
    [[nodiscard]] Geometry geometry(int width) const;
    void copy() const;

    AgentTranscriptMessage m_message;
    MessageText* m_text;
    QLabel* m_time;
    // Layouts ask for the same width many times; the text is laid out once per width.
    mutable std::optional<std::pair<int, Geometry>> m_last;
    std::optional<int> m_closedAt;
};
