#include "codex_controls/CodexControlsKit.h"

#include "codex_controls/CodexControlsTheme.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// A wrapped label that keeps its height at the widths it was asked for until its text or font changes.
// Its column asks again on every layout pass (each row shown passes through all of them), and laying out
// a long message each time would cost the main thread seconds in a long history.
class WrappedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    [[nodiscard]] int heightForWidth(int width) const override
    {
        if (text() != m_text || font() != m_font) {
            m_heights.clear();
            m_text = text();
            m_font = font();
        }
        if (const auto found = m_heights.constFind(width); found != m_heights.cend()) {
            return *found;
        }
        if (m_heights.size() >= remembered) {
            m_heights.clear();
        }
        const int height = QLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

private:
    static constexpr qsizetype remembered = 8;
    mutable QString m_text;
    mutable QFont m_font;
    mutable QHash<int, int> m_heights;
};

// The colours of a label in the controls: faded with the content while an action runs.
void colour(QLabel& label, Theme::Rgba color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::Text, color.color());
    // A selectable label draws in Text, a plain one in WindowText: both fade.
    const QColor faded = color.opacity(Theme::codexControls.disabledOpacity).color();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    palette.setColor(QPalette::Disabled, QPalette::Text, faded);
    label.setPalette(palette);
}

} // namespace

namespace CodexControlsKit {

RowEntry::RowEntry(QJsonObject shown, std::function<QWidget*()> build, std::function<int(int)> estimate)
    : m_shown(std::move(shown)), m_build(std::move(build)), m_estimate(std::move(estimate))
{
}

QWidget* RowEntry::build(QWidget* parent) const
{
    QWidget* row = m_build();
    row->setParent(parent);
    return row;
}

int RowEntry::estimate(int width) const { return m_estimate(width); }

ScrolledStack::Change RowEntry::change(const Entry& before) const
{
    return static_cast<const RowEntry&>(before).m_shown == m_shown ? ScrolledStack::Change::none
                                                                   : ScrolledStack::Change::widget;
}

int rowEstimate(int width, const QString& text, int lines, std::initializer_list<int> below)
{
    const QFontMetricsF body(OverlayStyle::body());
    const double padding = Theme::codexGroup.padding;
    const double perLine = std::max(1.0, std::floor((width - 2 * padding) / body.averageCharWidth()));
    // Only as much of the text as the lines can show is counted.
    const int shown = std::min(lines, ScrolledStack::wrappedLines(text.left(qsizetype(perLine) * lines + lines), perLine));
    double height = 2 * padding + shown * body.lineSpacing();
    for (const int part : below) {
        height += Theme::codexControls.groupSpacing + part;
    }
    return int(std::ceil(height));
}

int buttonHeight()
{
    return qRound(QFontMetricsF(OverlayStyle::metadata()).height() + 2 * Theme::codexButton.paddingY);
}

int captionHeight() { return int(std::ceil(QFontMetricsF(OverlayStyle::caption()).lineSpacing())); }

QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent)
{
    QLabel* label = TextLabel::plain(text, font, color.color(), TextLabel::Lines::one, parent);
    colour(*label, color);
    return label;
}

QLabel* block(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent)
{
    auto* shown = new WrappedLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    TextLabel::setColour(*shown, color.color());
    colour(*shown, color);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TextLabel::makeSelectable(*shown);
    // As wide as its column, as tall as its lines there: a column asks it for its height at the width it has.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    shown->setSizePolicy(policy);
    return shown;
}

QLabel* outside(const QString& raw, int lines, TextLabel::Prepare prepare, const QFont& font, Theme::Rgba color,
               QWidget* parent)
{
    QLabel* shown = block({}, font, color, parent);
    TextLabel::setOutside(*shown, raw, lines, prepare);
    return shown;
}

QPlainTextEdit* editor(const QString& placeholder, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFont(OverlayStyle::metadata());
    edit->setFrameShape(QFrame::NoFrame);
    LineField::dress(*edit, Theme::codexControls.editor, QLatin1StringView("QPlainTextEdit"));
    return edit;
}

QWidget* divider(QWidget* parent)
{
    const auto& look = Theme::codexControls;
    auto* line = new QWidget(parent);
    line->setFixedHeight(int(look.dividerThickness));
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, look.divider.color());
    line->setPalette(palette);
    return line;
}

void clear(QLayout& layout)
{
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void setEditorText(QPlainTextEdit& editor, const QString& text)
{
    if (editor.toPlainText() != text) {
        editor.setPlainText(text);
    }
}

} // namespace CodexControlsKit
