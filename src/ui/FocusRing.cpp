#include "ui/FocusRing.h"

#include "ui/PanelTheme.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace FocusRing {

bool shown(const QWidget& widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintInside(QPainter& painter, const QRectF& box, double radius)
{
    const double inset = Theme::focusRing.width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::focusRing.color.color(), Theme::focusRing.width));
    painter.setBrush(Qt::NoBrush);
    const double corner = std::max(0.0, radius - inset);
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), corner, corner);
    painter.restore();
}

QString pushButtonRules(double paddingX, double paddingY)
{
    // A style sheet's borders are whole pixels, and drawn in pieces that overlap at the corners: the ring's
    // colour as it comes out over the overlay's pane, opaque, so that the corners show no seams.
    const int ring = int(std::ceil(Theme::focusRing.width));
    const Theme::Rgba& over = Theme::focusRing.color;
    const Theme::Rgba& pane = Theme::glass.materialOverContent;
    const auto mix = [&over](double top, double below) { return top * over.alpha + below * (1 - over.alpha); };
    const QColor opaque = QColor::fromRgbF(float(mix(over.red, pane.red)), float(mix(over.green, pane.green)),
                                           float(mix(over.blue, pane.blue)));
    return QStringLiteral("QPushButton { border: %1px solid transparent; padding: %2px %3px; outline: none; }"
                          " QPushButton[keyboardFocus=\"true\"]:focus { border-color: %4; }")
        .arg(ring)
        .arg(std::max(0, int(paddingY) - ring))
        .arg(std::max(0, int(paddingX) - ring))
        .arg(opaque.name(QColor::HexRgb));
}

namespace {

// Marks its button while its ring shows, for the style sheet to read.
class Follower final : public QObject {
public:
    explicit Follower(QWidget& button) : QObject(&button) { button.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            auto& button = static_cast<QWidget&>(*watched);
            const bool ringed = shown(button);
            if (button.property(key).toBool() != ringed) {
                button.setProperty(key, ringed);
                // A style sheet reads a property only as it polishes.
                button.style()->unpolish(&button);
                button.style()->polish(&button);
                button.update();
            }
        }
        return false;
    }

private:
    static constexpr const char* key = "keyboardFocus";
};

} // namespace

void follow(QWidget& button) { new Follower(button); }

} // namespace FocusRing
