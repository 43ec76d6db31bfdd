#include "codex_controls/CodexDailyGroup.h"

#include "codex_controls/CodexControlsTheme.h"
#include "ui/CardBox.h"
#include "ui/OverlayStyle.h"
#include "ui/TextLabel.h"
#include "ui/WholeRows.h"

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
    // An entry's text is clamped: its view's edge shows it whole or not at all. One too tall for that (over
    // half the view, which hiding it would leave blank) is cut between its rows and closes past the cut.
    WholeRows::keepWhole(*this);
    WholeRows::closesAtCut(*this);
}

void CodexDailyGroup::addWidget(QWidget* widget)
{
    m_column->addWidget(widget);
}

void CodexDailyGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CardBox::paint(painter, QRectF(WholeRows::shownPart(*this)), Theme::codexGroup);
}
