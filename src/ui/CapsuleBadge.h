#pragma once

#include "ui/ComponentLooks.h"

#include <QString>
#include <QWidget>

class QPainter;

// A short line of text on a capsule of its own fill: where a command comes from, a question's header, a
// plan's name. The text is drawn as given, on one line; outside text comes prepared by the caller.
class CapsuleBadge final : public QWidget {
    Q_OBJECT
public:
    CapsuleBadge(QString text, const Theme::BadgeLook& look, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    // The text's width and height with the padding around them, in whole pixels.
    [[nodiscard]] QSize sizeHint() const override;

    [[nodiscard]] static QFont font(const Theme::BadgeLook& look);
    // The text's size with the padding, unrounded, for a view that places the capsule itself.
    [[nodiscard]] static QSizeF size(const QString& text, const Theme::BadgeLook& look);
    // Paints the capsule filling `box` and the text centred in it.
    static void paint(QPainter& painter, const QRectF& box, const QString& text, const Theme::BadgeLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Theme::BadgeLook m_look;
};
