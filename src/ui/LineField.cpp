#include "ui/LineField.h"

namespace {

QString name(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

} // namespace

LineField::LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent)
{
    setPlaceholderText(placeholder);
    setFont(font);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
    setPalette(colours(palette(), look));
    setStyleSheet(styleSheet(look, QLatin1StringView("QLineEdit")));
}

QPalette LineField::colours(QPalette palette, const Theme::FieldLook& look)
{
    palette.setColor(QPalette::Text, look.text.color());
    palette.setColor(QPalette::PlaceholderText, look.placeholder.value_or(look.text.opacity(0.5)).color());
    if (look.disabled) {
        palette.setColor(QPalette::Disabled, QPalette::Text, look.disabled->color());
        palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, look.disabled->opacity(0.5).color());
    }
    return palette;
}

QString LineField::styleSheet(const Theme::FieldLook& look, QLatin1StringView widgetClass)
{
    QString rules = QStringLiteral("%1 { background: %2; border: %3px solid %4; border-radius: %5px; padding: %6px %7px; }")
                        .arg(widgetClass, name(look.fill))
                        .arg(look.borderWidth)
                        .arg(name(look.border))
                        .arg(look.radius)
                        .arg(look.paddingY)
                        .arg(look.paddingX);
    if (look.disabled) {
        rules += QStringLiteral(" %1:disabled { border-color: %2; }").arg(widgetClass, name(*look.disabled));
    }
    return rules;
}
