#include "ui/LineField.h"

namespace {

QString name(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

// `color` at half its opacity, rounded as a style sheet derives a placeholder from its text colour.
QColor half(Theme::Rgba color)
{
    QColor shade(name(color));
    shade.setAlpha((shade.alpha() + 1) / 2);
    return shade;
}

} // namespace

LineField::LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(font);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
    dress(*this, look, QLatin1StringView("QLineEdit"));
}

void LineField::dress(QWidget& field, const Theme::FieldLook& look, QLatin1StringView widgetClass)
{
    // The text colours go on the palette: a style sheet's text colour would replace the placeholder's.
    QPalette colours = field.palette();
    colours.setColor(QPalette::Text, look.text.color());
    colours.setColor(QPalette::PlaceholderText, look.placeholder ? look.placeholder->color() : half(look.text));
    if (look.disabled) {
        colours.setColor(QPalette::Disabled, QPalette::Text, QColor(name(*look.disabled)));
        colours.setColor(QPalette::Disabled, QPalette::PlaceholderText, half(*look.disabled));
    }
    field.setPalette(colours);
    // The line is centred in what the padding leaves; one more pixel below moves an odd spare pixel there.
    QString rules = QStringLiteral("%1 { background: %2; border: %3px solid %4; border-radius: %5px; "
                                   "padding: %6px %7px %8px; }")
                        .arg(widgetClass, name(look.fill))
                        .arg(look.borderWidth)
                        .arg(name(look.border))
                        .arg(look.radius)
                        .arg(look.paddingY)
                        .arg(look.paddingX)
                        .arg(look.paddingY + (look.spareBelow ? 1 : 0));
    if (look.disabled) {
        rules += QStringLiteral(" %1:disabled { border-color: %2; }").arg(widgetClass, name(*look.disabled));
    }
    field.setStyleSheet(rules);
}
