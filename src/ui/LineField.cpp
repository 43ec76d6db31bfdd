#include "ui/LineField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

QString name(Theme::Rgba color) { return color.color().name(QColor::HexArgb); }

// `color` at half its opacity, rounded as a style sheet derives a placeholder from its text colour.
QColor half(Theme::Rgba color)
{
    QColor shade(name(color));
    shade.setAlpha((shade.alpha() + 1) / 2);
    return shade;
}

// Paints its field's frame before the field paints its text: the frame of a line edit and of a text editor
// alike, without a widget class of each.
class FieldFrame final : public QObject {
public:
    explicit FieldFrame(QWidget& field) : QObject(&field), m_field(field) { field.installEventFilter(this); }
    void setLook(const Theme::FieldLook& look) { m_look = look; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_field && event->type() == QEvent::Paint) {
            QPainter painter(&m_field);
            const bool enabled = m_field.isEnabled();
            const Theme::Rgba border = !enabled && m_look.disabled ? *m_look.disabled : m_look.border;
            LineField::paintFrame(painter, QRectF(m_field.rect()), m_look.radius, m_look.fill.color(), border.color(),
                                  m_look.borderWidth);
        }
        return false;
    }

private:
    QWidget& m_field;
    Theme::FieldLook m_look;
};

} // namespace

LineField::LineField(const Theme::FieldLook& look, const QFont& font, const QString& placeholder, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this))
{
    // The edit fills the field: the field is what layouts place, and its size is the edit's.
    auto* fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_edit);
    setSizePolicy(m_edit->sizePolicy());
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(m_edit->focusPolicy());
    setFocusProxy(m_edit);
    m_edit->setPlaceholderText(placeholder);
    setFont(font);
    m_edit->setFont(font);
    if (look.height > 0) {
        setFixedHeight(int(look.height));
    }
    dress(*m_edit, look, QLatin1StringView("QLineEdit"));
    connect(m_edit, &QLineEdit::textEdited, this, &LineField::textEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &LineField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &LineField::returnPressed);
}

QString LineField::text() const { return m_edit->text(); }

void LineField::setText(const QString& text) { m_edit->setText(text); }

void LineField::clear() { m_edit->clear(); }

void LineField::selectAll() { m_edit->selectAll(); }

QString LineField::placeholderText() const { return m_edit->placeholderText(); }

void LineField::setPlaceholderText(const QString& text) { m_edit->setPlaceholderText(text); }

void LineField::setSecret()
{
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void LineField::setAccessibleName(const QString& name)
{
    QWidget::setAccessibleName(name);
    m_edit->setAccessibleName(name);
}

LineField* LineField::holding(QWidget* widget)
{
    auto* field = widget ? qobject_cast<LineField*>(widget->parentWidget()) : nullptr;
    return field && widget == field->m_edit ? field : nullptr;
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
    // The sheet draws no frame, only keeps the text inside the painted one: the border's width joins the
    // padding. The line is centred in what that leaves; one more pixel below moves an odd spare pixel there.
    const double edge = look.borderWidth;
    field.setStyleSheet(QStringLiteral("%1 { background: transparent; border: none; padding: %2px %3px %4px; }")
                            .arg(widgetClass)
                            .arg(look.paddingY + edge)
                            .arg(look.paddingX + edge)
                            .arg(look.paddingY + edge + (look.spareBelow ? 1 : 0)));
    FieldFrame* frame = nullptr;
    for (QObject* child : field.children()) {
        frame = frame ? frame : dynamic_cast<FieldFrame*>(child);
    }
    if (!frame) {
        frame = new FieldFrame(field);
    }
    frame->setLook(look);
    field.update();
}

void LineField::paintFrame(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                           const QColor& border, double borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(box, radius, radius);
    painter.fillPath(tile, fill);
    if (borderWidth > 0) {
        const double inset = borderWidth / 2;
        QPen edge(border);
        edge.setWidthF(borderWidth);
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    painter.restore();
}
