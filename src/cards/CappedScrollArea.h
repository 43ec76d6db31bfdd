#pragma once

#include "ui/WholeRows.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

// A vertical scroll view as tall as its content up to `cap`, scrolling beyond that; it never stretches
// past its content. Where its window has less room, it gives way down to a ceiling the window sets and
// scrolls in that, so the card around it stays whole: first down to its floor, the least its owner says
// it must show, and only where even that does not fit, below it. Given rows (`setEdges`, or the widgets
// it holds), it takes room only in whole rows: scrolling, it stands as tall as the whole rows from the
// one at its top that fit, and leaves the rest of what it was given to its window. Given headings, it
// lays a copy of a section's heading over its top while that heading has scrolled out above the
// section's rows, so the rows in view never stand without it.
class CappedScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    CappedScrollArea(QWidget* content, double cap, QWidget* parent = nullptr);

    // The height the content wants at the current width.
    [[nodiscard]] int contentHeight() const;
    // The height it takes with room to spare: its content's, up to the cap.
    [[nodiscard]] int naturalHeight() const;
    // The least it shows whole (none set: its natural height), and its last resort: the height of its
    // indicator's shortest thumb, or what its owner needs at all where that is more. Neither more than
    // its natural height.
    [[nodiscard]] int floorHeight() const;
    [[nodiscard]] int leastHeight() const;
    // Measures the floor at the time it is asked.
    void setFloor(std::function<int()> floor);
    // The least its owner needs of it at all, where the thumb's height is not enough (a row the keys act on).
    void setLeast(std::function<int()> least);
    // The edges of the content's lines or rows, top to bottom in the content's coordinates: while it
    // scrolls, it shows only the whole ones in view, never a sliver cut at its edge.
    void setEdges(std::function<QList<int>()> edges);
    // Ends on whole rows of the widgets and lines it holds, as a page's scrolling middle does.
    void endsOnWholeWidgets();
    // The tallest height up to `most` that ends on a whole row, counted from the row at its top: what it
    // takes of `most`. `most` itself without rows, or where not even one row fits.
    [[nodiscard]] int wholeHeight(int most) const;
    // Scrolls as little as it takes to show the content from `top` to `bottom` whole, its top on a row's,
    // below the heading laid over the view there.
    void showWhole(int top, int bottom);

    // A part of the content that stands under a heading: the heading, at the part's top, and the part.
    struct Section {
        QPointer<QWidget> box;
        QPointer<QWidget> heading;
    };
    // The sections of the content, top to bottom, asked for when the view moves, and how a copy of one's
    // heading is made (a new widget, which the view lays over its top).
    void setHeadings(std::function<QList<Section>()> sections, std::function<QWidget*(const Section&)> copy);
    // The copy of a heading laid over the view's top now; hidden while no heading is out of view.
    [[nodiscard]] QWidget& pinnedHeading() const { return *m_cover; }
    // The section whose heading it shows, while it shows one.
    [[nodiscard]] QWidget* pinnedSection() const { return m_pinned; }

    // The most its window leaves it (QWIDGETSIZE_MAX: no limit). It keeps at least the height of its
    // indicator's shortest thumb, or of its content when that is less.
    void setCeiling(int height);
    // The height it takes under `ceiling` where it stands now: whole rows, never below its last resort.
    [[nodiscard]] int heightIn(int ceiling) const;
    // Re-measures after the content changed.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The spans an edge must not cut, for a view showing the content from `from` in `height`; none
    // without rows.
    [[nodiscard]] std::optional<QList<WholeRows::Span>> spans(int from, int height) const;
    // The section whose heading has scrolled out above the view when it is scrolled to `value`, with the
    // part of the view its copy covers; none: no heading is out.
    [[nodiscard]] std::pair<QWidget*, int> headingOut(int value) const;
    // Lays the copy of the heading that is out over the view, or takes it away.
    void pinHeading();
    // Masks the view to the whole lines or rows in it, below the heading over it.
    void showWholeRows();

    double m_cap;
    int m_ceiling = QWIDGETSIZE_MAX;
    std::function<int()> m_floor;
    std::function<int()> m_least;
    std::function<QList<WholeRows::Span>(int from, int height)> m_spans;
    std::function<QList<Section>()> m_sections;
    std::function<QWidget*(const Section&)> m_copy;
    QWidget* m_cover;
    QPointer<QWidget> m_pinned;
    QPointer<QWidget> m_copied;  // the heading the cover holds a copy of
};
