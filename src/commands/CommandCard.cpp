/*
 * Wraps a given widget in a padded layout and paints the glass surface behind it over the card's
 * full rectangle.
 */
#include "commands/CommandCard.h"

#include "commands/CommandTheme.h"
#include "ui/GlassSurface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
}

CommandCard::CommandCard(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Maximum makes the size hint the upper limit of the height, so spare room in a parent layout
    // does not stretch the card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    const int inset = int(Theme::commandPieces.card.padding);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(content, 0, Qt::AlignTop);
}

void CommandCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    GlassSurface::paint(painter, QRectF(rect()), Theme::commandPieces.card.radius, GlassSurface::over(*this));
}
