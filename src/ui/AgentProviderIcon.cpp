/*
 * Paints a provider as a mascot, an application icon or a letter tile. form makes the choice, and
 * paint follows it within a saved painter state. The widget centres a square of its size and hands
 * it to the same static paint that other views can use. The tile's letter comes from tileName,
 * which also supplies the accessible name of providers other than Claude.
 */
#include "ui/AgentProviderIcon.h"

#include "model/AgentProvider.h"
#include "model/HerdrProvider.h"
#include "platform/OutsideText.h"
#include "ui/AgentIcons.h"
#include "ui/ClaudeCodeMascot.h"
#include "ui/OverlayStyle.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

bool isClaude(const QString& provider) { return mentionsProvider(provider, AgentProvider::claude); }

// Radius and letter size are shares of the frame's width, so the frame should be square. Font and
// pen are left changed; the save and restore in paint undo that.
void paintTile(QPainter& painter, const QRectF& frame, const QString& provider)
{
    const double side = frame.width();
    QPainterPath tile;
    tile.addRoundedRect(frame, side * Theme::providerMarks.tileRadius, side * Theme::providerMarks.tileRadius);
    painter.fillPath(tile, Theme::providerMarks.tileFill.color());
    const QString letter = AgentProviderIcon::tileLetter(provider);
    // A provider whose name comes out empty still gets its tile, just without a letter.
    if (letter.isEmpty()) {
        return;
    }
    painter.setFont(OverlayStyle::system(side * Theme::providerMarks.tileLetter, Theme::providerMarks.tileWeight));
    painter.setPen(Theme::providerMarks.tileText.color());
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, letter);
}

} // namespace

AgentProviderIcon::Form AgentProviderIcon::form(const QString& provider)
{
    if (isClaude(provider)) {
        return Form::mascot;
    }
    // Claude was settled above, before any icon lookup. Lower-casing matches the icon table and
    // lets "Cursor" and "cursor" share one cache entry.
    return AgentIcons::provider(provider.toLower()).isNull() ? Form::tile : Form::image;
}

QString AgentProviderIcon::tileName(const QString& provider)
{
    const std::optional<HerdrProvider> row = HerdrProvider::find(provider);
    // simplified trims the ends and joins runs of white space, so "  my   agent " reads "my agent"
    // and a text of blanks becomes empty.
    return row ? row->name : OutsideText::stripped(provider).simplified();
}

QString AgentProviderIcon::tileLetter(const QString& provider)
{
    const QString name = tileName(provider);
    if (name.isEmpty()) {
        return {};
    }
    // One whole character, also when it lies outside the basic plane.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // A character outside the basic plane takes two code units, and cutting it after one would
    // leave half a pair. Upper-casing can lengthen the result: "ß" becomes "SS".
    return name.left(length).toUpper();
}

void AgentProviderIcon::paint(QPainter& painter, const QRectF& frame, const QString& provider)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (form(provider)) {
    case Form::mascot:
        ClaudeCodeMascot::paint(painter, frame);
        break;
    case Form::image:
        // form has just found this icon with the same key, so this second call is answered from
        // the cache.
        AgentIcons::provider(provider.toLower()).paint(&painter, frame.toAlignedRect());
        break;
    case Form::tile:
        paintTile(painter, frame, provider);
        break;
    }
    painter.restore();
}

AgentProviderIcon::AgentProviderIcon(const QString& provider, double size, QWidget* parent)
    : QWidget(parent), m_provider(provider), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The provider text may merely mention Claude, so the spoken name is fixed instead of
    // repeating that text.
    setAccessibleName(isClaude(provider) ? QStringLiteral("Claude Code") : tileName(provider));
}

QSize AgentProviderIcon::sizeHint() const { return QSizeF(m_size, m_size).toSize(); }

void AgentProviderIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Centres the square, so a layout that makes the widget larger than its hint adds space evenly
    // around the icon.
    const QRectF square(QPointF((width() - m_size) / 2, (height() - m_size) / 2), QSizeF(m_size, m_size));
    paint(painter, square, m_provider);
}
