#include "codex_controls/CodexDailyGroup.h"

#include "codex_controls/CodexControlsTheme.h"
#include "ui/CardBox.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CodexDailyGroup::CodexDailyGroup(const QString& label, QWidget* parent) : QWidget(parent)
{
    const auto& style = Theme::codexGroup;
    m_column = new QVBoxLayout(this);
    const int padding = int(style.padding);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(int(Theme::codexControls.groupSpacing));
    QLabel* title = TextLabel::plain(label, OverlayStyle::label(), Theme::codexControls.text.color(), TextLabel::Lines::one, this);
    m_column->addWidget(title);
    // A group of one item's rows has no label.
    title->setVisible(!label.isEmpty());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void CodexDailyGroup::addWidget(QWidget* widget)
{
    m_column->addWidget(widget);
}

void CodexDailyGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CardBox::paint(painter, QRectF(rect()), Theme::codexGroup);
}
