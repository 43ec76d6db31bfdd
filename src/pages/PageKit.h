#pragma once

#include "ui/PictureEffect.h"
#include "ui/Theme.h"
#include "ui/Transition.h"

#include <QWidget>

#include <optional>

class AgentOverlaySurface;
class QPushButton;
class QVBoxLayout;

// Small pieces the rail's secondary pages share (labels come from the kit's `TextLabel`): buttons in the pages' look,
// the rounded box their lists stand on and the inset hairline between rows.
namespace PageKit {

// A push button in `font`; a `prominent` one is filled with the accent colour.
[[nodiscard]] QPushButton* button(const QString& text, const QFont& font, bool prominent = false);

// What a page stands in: an overlay surface filling the page, and a content widget whose column has the
// pages' padding and spacing. The page fills the column, then hands `content` to the surface.
struct Shell {
    AgentOverlaySurface* surface;
    QWidget* content;
    QVBoxLayout* column;
};
[[nodiscard]] Shell shell(QWidget& page);

// A rounded rectangle in the pages' faint box colour, behind a list or a form.
[[nodiscard]] QWidget* roundedBox(QWidget* parent = nullptr);

// A hairline across its width, starting `inset` from the leading edge.
class InsetDivider final : public QWidget {
    Q_OBJECT
public:
    explicit InsetDivider(double inset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_inset;
};

// How a block of a page comes and goes: fading in while moving down from above its top edge, and back.
// A block that goes stays laid out until it has faded, then hides. With Reduce Motion it just appears
// and disappears. Owned by the block.
class FadeSlide final : public PictureEffect {
    Q_OBJECT
public:
    explicit FadeSlide(QWidget& block);
    ~FadeSlide() override;

    // Shows or hides the block; `animated` false does it at once.
    void setShown(bool shown, bool animated);
    // The opacity drawn now (0 while hidden).
    [[nodiscard]] double opacity() const;

protected:
    [[nodiscard]] bool atRest() const override;
    void paint(QPainter& painter, const QPixmap& picture, QPoint offset) override;
    [[nodiscard]] QRectF boundingRectFor(const QRectF& rect) const override;

private:
    QWidget& m_block;
    Transition m_progress;
    std::optional<platform::Clock::Ticket> m_hideTicket;
};

} // namespace PageKit
