#pragma once

#include "model/AgentTranscriptMessage.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollBar;

// The conversation's entries stacked top to bottom with the area's gap: a message row, tool line or
// activity entry per kept message, then the trailer (the typing bubble) when there is one. Inside a
// scroll view only the entries in or near the view are built and laid out; an entry never shown takes an
// estimated height, a shown one the height measured for that width, kept per message until its text
// changes. Outside a scroll view every entry is built.
class TranscriptStack final : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        AgentTranscriptMessage message;
    };

    explicit TranscriptStack(QWidget* parent = nullptr);

    // Replaces the list. An entry whose key and kind stay keeps its widget and heights; a message row
    // also needs the same id, text and time, tool lines and activity entries take the new message.
    void setItems(const QList<Item>& items);
    // The widget that ends the list, laid out at its own height; the caller owns it. None drops it.
    void setTrailer(QWidget* trailer);

    // The entries built now, top to bottom, the trailer last.
    [[nodiscard]] QList<QWidget*> built() const;
    // How many times an entry's height was measured: once per entry and width it is shown at.
    [[nodiscard]] int measurements() const { return m_measurements; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { row, tool, activity };
    struct Entry {
        QString key;
        Kind kind = Kind::row;
        AgentTranscriptMessage message;
        QPointer<QWidget> widget;
        bool expanded = false;
        // Heights by width: measured once the entry is built, estimated before.
        mutable QHash<int, int> measured;
        mutable QHash<int, int> estimated;
    };

    [[nodiscard]] static Kind kindOf(const AgentTranscriptMessage& message);
    [[nodiscard]] int heightOf(const Entry& entry, int width) const;
    [[nodiscard]] int estimateOf(const Entry& entry, int width) const;
    [[nodiscard]] int trailerHeight() const;
    void build(Entry& entry);
    void release(Entry& entry);
    void fill();
    void followScrollView();
    [[nodiscard]] std::optional<QRect> viewed() const;

    std::vector<Entry> m_entries;
    QPointer<QWidget> m_trailer;
    // The scroll view's viewport and bar, while the stack stands in one.
    QPointer<QWidget> m_port;
    QPointer<QScrollBar> m_bar;
    mutable int m_measurements = 0;
    int m_pendingShift = 0;
    int m_reported = -1;
    bool m_filling = false;
};
