#pragma once

#include <QGraphicsEffect>

class QWidget;

// The one way a view changes how a widget is drawn (faded, moved, scaled, blurred). Qt draws a widget with an
// effect by opening a second painter on the window's backing store; inside another effect that draws its
// widget straight onto that store, the second painter cannot begin and the widget is not drawn at all. So
// an effect of this kind draws its widget only from a picture of it (painted apart, where an effect inside
// it paints too), and while it would change nothing it steps aside and the widget is drawn plainly.
class PictureEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // Set as `widget`'s effect, owned by it; the picture is padded as `pad` says.
    explicit PictureEffect(QWidget& widget, PixmapPadMode pad = NoPad);

protected:
    // Whether the widget is drawn exactly as it is now: the effect then steps aside.
    [[nodiscard]] virtual bool atRest() const = 0;
    // Paints `picture`, the widget as drawn, its top left at `offset` in the widget's coordinates.
    virtual void paint(QPainter& painter, const QPixmap& picture, QPoint offset) = 0;
    // To be called whenever the look may change: the effect draws again, and repaints.
    void wake();

private:
    void draw(QPainter* painter) final;

    PixmapPadMode m_pad;
};

// Draws its widget at an opacity; fully opaque, it steps aside.
class Fade final : public PictureEffect {
    Q_OBJECT
public:
    Fade(QWidget& widget, double opacity);

    void setOpacity(double opacity);
    [[nodiscard]] double opacity() const { return m_opacity; }

protected:
    [[nodiscard]] bool atRest() const override { return m_opacity >= 1; }
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override;

private:
    double m_opacity;
};
