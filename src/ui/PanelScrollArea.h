#pragma once

#include <QScrollArea>

// The vertical scroll view of the panel pages: no frame, no background of its own, no keyboard focus
// (the page handles the arrow keys), and a thin rounded indicator in place of the platform's bar, shown
// only while there is something to scroll: a thumb the length of its track says nothing and takes room.
// A middle's indicator keeps a faint track under its thumb, and stays shown while more lies below.
class PanelScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget* parent = nullptr);

    // Shows `content`, which keeps the page's background (the scroll area would fill it).
    void setContent(QWidget* content);
    // The thin indicator's look, for other scroll views of the overlays: a slim thumb a little apart from
    // the content, without arrows or track. Those views show their bars as needed too.
    [[nodiscard]] static QString indicatorSheet(Qt::Orientation orientation = Qt::Vertical);

    // Keeps the view's edges where its content puts them, for content that places its own (the
    // conversation, aligned to its lines from the bottom). Every other view ends on whole rows: while its
    // content does not fit, it shows only the widgets and rows of widgets side by side that it holds
    // whole, and ends on the gap after the last of them rather than on a line cut at its edge (WholeRows).
    void keepsItsOwnEdges();
    [[nodiscard]] bool endsOnWholeRows() const { return m_wholeRows; }
    // Asks for no more height than its content needs at its width, and for that much: in a column (a form
    // over its failure line and buttons) what the column has beyond the content goes below the view rather
    // than standing blank inside it, and a short column still squeezes the view first.
    void fitsContent();

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The indicator's sheet; a middle's wears its track.
    [[nodiscard]] static QString sheet(Qt::Orientation orientation, bool track);
    // Masks the view to the whole widgets and rows in it.
    void showWholeRows();
    // Keeps the view's most height to its content's, for a view that fits its content.
    void fitHeight();

    bool m_wholeRows = true;
    bool m_fitsContent = false;

    // The indicator shows as needed, never always.
    using QAbstractScrollArea::setHorizontalScrollBarPolicy;
    using QAbstractScrollArea::setVerticalScrollBarPolicy;
};
