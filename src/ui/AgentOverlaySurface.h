#pragma once

#include "ui/GlassSurface.h"

#include <QWidget>

class QPainterPath;

// The standard overlay pane: its content stands on the glass pane with 22-point corners, which sits
// 8 points inside the widget's frame on every side. In a sheet (inside the sheet layer or a sheet's own
// window) it stands over the app's content, and its material is opaque.
class AgentOverlaySurface final : public QWidget {
    Q_OBJECT
public:
    explicit AgentOverlaySurface(QWidget* parent = nullptr);

    // Puts `content` on the pane, filling it; the surface owns it. A previous content is deleted.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }
    // The pane's rectangle in the surface's coordinates.
    [[nodiscard]] QRectF pane() const;
    // The margin around the pane.
    [[nodiscard]] static double margin();
    // Sizes `page`, a page of the agents panel standing on a surface, for a pane `paneWidth` wide and
    // `paneHeight` high: its width is fixed, its height is what its window gives it. The panel is as
    // tall as the page where the screen has the room and shorter where it has not, and then the page's
    // scroll view gives way: a page never makes its window taller than the screen leaves it. Where no
    // window lays it out (a page alone), it stands at the pane's height.
    static void sizePage(QWidget& page, double paneWidth, double paneHeight);
    // What the pane stands over now: the app's content inside a sheet, else the desktop.
    [[nodiscard]] GlassSurface::Over standsOver() const;
    // The rounded panes `over` lies on, in its coordinates: those of the surfaces beside it (under its
    // parent, outside itself), else the pane of the surface it lies in; empty with neither. Whatever dims a
    // pane (a sheet's layer, a confirmation) fills only this, never the clear margin around a pane nor the
    // corners outside its rounding.
    [[nodiscard]] static QPainterPath panesUnder(const QWidget& over);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};
