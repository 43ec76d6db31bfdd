#include "pages/PageKit.h"

#include "pages/PagesTheme.h"
#include "settings/SettingsForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace PageKit {

namespace {
const auto& look = PagesTheme::page;
}

QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, bool wrap)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    setColor(*label, color);
    return label;
}

void setColor(QLabel& label, Theme::Rgba color)
{
    QPalette shades = label.palette();
    shades.setColor(QPalette::WindowText, color.color());
    label.setPalette(shades);
}

QLineEdit* field(const QString& placeholder, const QFont& font)
{
    const auto& style = PagesTheme::field;
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFont(font);
    field->setFixedHeight(int(style.height));
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3;"
                                        " border-radius: %4px; padding: 0 %5px; }")
                             .arg(look.text.color().name(QColor::HexArgb), style.fill.color().name(QColor::HexArgb),
                                  style.border.color().name(QColor::HexArgb))
                             .arg(style.radius)
                             .arg(style.paddingX));
    QPalette shades = field->palette();
    shades.setColor(QPalette::PlaceholderText, look.tertiary.color());
    field->setPalette(shades);
    return field;
}

QPushButton* button(const QString& text, const QFont& font, bool prominent)
{
    QPushButton* button = SettingsForm::button(text, prominent);
    button->setFont(font);
    if (prominent) {
        // A disabled prominent button keeps its place but loses its weight.
        button->setStyleSheet(button->styleSheet() + QStringLiteral(" QPushButton:disabled { background: %1; }")
                                                         .arg(Theme::palette.accent.opacity(0.35).color().name(QColor::HexArgb)));
    }
    return button;
}

RoundedBox::RoundedBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.box.color());
    painter.drawRoundedRect(QRectF(rect()), look.boxRadius, look.boxRadius);
}

InsetDivider::InsetDivider(double inset, QWidget* parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(1);
    setAttribute(Qt::WA_TranslucentBackground);
}

void InsetDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(m_inset, 0, width() - m_inset, 1), look.divider.color());
}

} // namespace PageKit
