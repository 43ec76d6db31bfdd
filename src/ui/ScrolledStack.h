#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollBar;

// Entries stacked top to bottom `spacing` apart, then a trailer when there is one. Inside a scroll view only
// the entries in or near the view are built and laid out; an entry never shown takes an estimated height, a
// shown one the height measured for that width, kept until the entry changes. Outside a scroll view every
// entry is built. A list of any length so costs what is on screen, not what it holds.
class ScrolledStack : public QWidget {
    Q_OBJECT
public:
    // What becomes of the widget of an entry that another of the same key replaces.
    enum class Change {
        none,     // it stays, with its heights
        content,  // it takes the new entry's content (Entry::update) and is measured again
        widget,   // it is built anew
    };

    // One entry: its widget, built when it comes near the view and let go when far from it, and the height
    // it is taken to have until then.
    class Entry {
    public:
        virtual ~Entry() = default;
        // The entry's widget, a child of `parent`.
        [[nodiscard]] virtual QWidget* build(QWidget* parent) const = 0;
        // Its height at `width` before it is built: a guess from its content, never a layout of it.
        [[nodiscard]] virtual int estimate(int width) const = 0;
        // What becomes of the widget built for `before`, the entry of the same key this one replaces.
        [[nodiscard]] virtual Change change(const Entry& before) const;
        // Gives `widget`, built for an entry this one replaced, this entry's content.
        virtual void update(QWidget& widget) const;
        // Whether the user has opened `widget` (a disclosure): kept while the widget is let go, and the
        // next widget built for the entry is opened.
        [[nodiscard]] virtual bool isOpen(const QWidget& widget) const;
        virtual void open(QWidget& widget) const;
        // Whether its widget changes its own height (a field that grows as its text wraps): then it is
        // measured again each time it lays itself out anew.
        [[nodiscard]] virtual bool resizesItself() const;
    };

    struct Keyed {
        QString key;
        std::unique_ptr<const Entry> entry;
    };

    // Where a view at the bottom of its scroll view stays when heights change.
    enum class Follow {
        view,  // where it is: the list is read from its top
        end,   // with the list's end: new entries come in at the bottom and are read there
    };

    ScrolledStack(int spacing, Follow follow, QWidget* parent = nullptr);

    // Replaces the entries, in order. One whose key was there before keeps that one's widget and heights as
    // its Entry::change says; keys are distinct.
    void setEntries(std::vector<Keyed> entries);
    // The widget that ends the list, laid out at its own height; the caller owns it. None drops it.
    void setTrailer(QWidget* trailer);
    // The gap above the trailer, for a view short of room for the entry's last line above it; none: the
    // entries' spacing.
    void setTrailerGap(std::optional<int> gap);

    // The entries built now, top to bottom, the trailer last.
    [[nodiscard]] QList<QWidget*> built() const;
    // How many times an entry's height was measured: once per entry and width it is shown at.
    [[nodiscard]] int measurements() const { return m_measurements; }
    // The lines `text` wraps to at `perLine` characters a line, for estimates: only the start of a long
    // text is counted, as only its start is laid out.
    [[nodiscard]] static int wrappedLines(const QString& text, double perLine);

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
    struct Slot {
        QString key;
        std::unique_ptr<const Entry> entry;
        QPointer<QWidget> widget;
        bool open = false;
        // Heights by width: measured once the entry is built, estimated before.
        mutable QHash<int, int> measured;
        mutable QHash<int, int> estimated;
    };

    [[nodiscard]] int heightOf(const Slot& slot, int width) const;
    [[nodiscard]] int estimateOf(const Slot& slot, int width) const;
    [[nodiscard]] int trailerHeight() const;
    void build(Slot& slot);
    void release(Slot& slot);
    // Puts the built entries' keyboard stops in the focus chain in the order they stand, after the last stop
    // before the stack: built as they come into view, they would otherwise follow all that was made first.
    void orderFocus();
    void fill();
    void followScrollView();
    [[nodiscard]] std::optional<QRect> viewed() const;

    int m_spacing;
    std::optional<int> m_trailerGap;
    Follow m_follow;
    std::vector<Slot> m_slots;
    QPointer<QWidget> m_trailer;
    // The scroll view's viewport and bar, while the stack stands in one.
    QPointer<QWidget> m_port;
    QPointer<QScrollBar> m_bar;
    mutable int m_measurements = 0;
    int m_pendingShift = 0;
    int m_reported = -1;
    bool m_filling = false;
};
