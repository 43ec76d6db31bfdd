#pragma once

#include "model/ContextReading.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CardReading;
class QVBoxLayout;

// The card that answers "/context" for a Claude Code agent: how full the conversation's context window
// is, read from the last megabyte of its conversation file each time the card is shown, with a button
// that has the agent print its own breakdown. Main thread; the card's reading finds and reads the file on
// the thread pool.
class ContextSummary final : public QWidget {
    Q_OBJECT
public:
    // Reading starts at once through `reading`, which the card keeps; `link` names the conversation, none
    // when the agent has no linked one.
    ContextSummary(std::unique_ptr<CardReading> reading, std::optional<ContextLink> link,
                   std::optional<QString> model, std::function<void()> showFull, std::function<void()> close,
                   QWidget* parent = nullptr);
    ~ContextSummary() override;

    // "1.5M", "160K" or "999".
    [[nodiscard]] static QString format(qint64 tokens);
    // 1,000,000 tokens for a model text containing "1m" in any case, else 200,000.
    [[nodiscard]] static qint64 window(const std::optional<QString>& model);
    // `used` out of `window`, between 0 and 1.
    [[nodiscard]] static double fraction(qint64 used, qint64 window);

    static constexpr qint64 smallWindow = 200'000;
    static constexpr qint64 largeWindow = 1'000'000;
    static constexpr double fullAbove = 0.8;

    [[nodiscard]] std::optional<qint64> used() const { return m_used; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // The texts shown in the body, top to bottom (the count, "of … tokens", the percentage and the advice,
    // or the one line while nothing is counted).
    [[nodiscard]] QStringList shownTexts() const;
    // Whether the percentage, bar and advice are drawn in orange.
    [[nodiscard]] bool isFull() const;

signals:
    // The reading ended (also with no count).
    void loaded();

private:
    void showReading(const ContextReading& reading);
    void rebuildBody();

    bool m_linked = false;
    std::optional<QString> m_model;
    std::function<void()> m_close;
    std::optional<qint64> m_used;
    bool m_loaded = false;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};
