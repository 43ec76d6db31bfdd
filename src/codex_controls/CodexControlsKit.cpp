#include "codex_controls/CodexControlsKit.h"

#include "codex_controls/CodexControlsTheme.h"
#include "ui/LineField.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

namespace CodexControlsKit {

QLabel* label(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent)
{
    QLabel* label = TextLabel::plain(text, font, color.color(), TextLabel::Lines::one, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Text, color.color());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color.opacity(Theme::codexControls.disabledOpacity).color());
    label->setPalette(palette);
    return label;
}

QLabel* block(const QString& text, const QFont& font, Theme::Rgba color, QWidget* parent)
{
    QLabel* shown = label(text, font, color, parent);
    shown->setWordWrap(true);
    TextLabel::makeSelectable(*shown);
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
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
