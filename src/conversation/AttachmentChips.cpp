/*
 * Draws the pending attachments as a row of pill-shaped chips in a strip that scrolls sideways.
 * AttachmentChips::setFiles() builds a new row with one chip per URL and hands each chip the same
 * remove callback. A click on a chip's button only reports its URL through that callback; the row
 * itself changes when setFiles() is next called with a different list. An overlay on the viewport
 * reads the scroll bar through moreBefore() and moreAfter() to decide which ends to fade, and
 * repaints whenever the bar's value or range changes.
 */
#include "conversation/AttachmentChips.h"

#include "conversation/ConversationTheme.h"
#include "platform/OutsideText.h"
#include "ui/GlassSurface.h"
#include "ui/OverlayStyle.h"
#include "ui/Symbols.h"
#include "ui/TextLabel.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace {

QString fileName(const QUrl& file) { return QFileInfo(file.toLocalFile()).fileName(); }

// The remove button: the filled cross in the secondary colour, no bezel.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        const int side = int(Symbols::side(OverlayStyle::caption().pixelSize()));
        // The chip reads this width for its own size while it is being constructed, before any
        // layout has run, so the size has to be fixed here.
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        // A click removes its chip and leaves the keyboard where it was, in the draft mostly.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Symbols::draw(painter, QStringLiteral("xmark.circle.fill"), rect(), ConversationTheme::chips.remove.color());
    }
};

} // namespace

AttachmentChip::AttachmentChip(QUrl file, std::function<void(const QUrl&)> remove, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)), m_remove(new RemoveButton(this))
{
    TextLabel::setAccessibleName(*m_remove, QStringLiteral("Remove ") + TextLabel::outsideLine(fileName(m_file)));
    // The tooltip is rich text by construction, so the escaped path is always shown as written.
    setToolTip(QStringLiteral("<p style=\"white-space:pre\">") + OutsideText::line(m_file.toLocalFile()).toHtmlEscaped() +
               QStringLiteral("</p>"));
    connect(m_remove, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] { remove(m_file); });
    // sizeHint() adds in the button's width and the width of the shown name, so both m_remove and
    // m_file must be set by now. No layout runs inside the chip: its size and the button's place
    // are settled once here, and the file does not change afterwards.
    setFixedSize(sizeHint());
    const QRect name = nameRect();
    // QRect::right() is the last column inside the rectangle (left + width - 1), so the + 1 steps
    // to the first free column before the spacing is added.
    m_remove->move(name.right() + 1 + ConversationTheme::chips.spacing,
                   (ConversationTheme::chips.height - m_remove->height()) / 2);
}

QString AttachmentChip::shownName() const
{
    // The middle is cut rather than the end, so the start of the name and its extension both stay
    // readable. sizeHint(), nameRect() and paintEvent() all use this same string, which keeps the
    // measured width and the drawn text in agreement.
    return QFontMetrics(OverlayStyle::caption())
        .elidedText(TextLabel::outsideLine(fileName(m_file)), Qt::ElideMiddle, ConversationTheme::chips.nameWidth);
}

QSize AttachmentChip::sizeHint() const
{
    // A short name makes a narrower chip, and a long one stops at the name width. nameRect()
    // computes the same minimum; change the two together, or the button no longer ends at the
    // trailing margin.
    const int nameWidth = std::min(ConversationTheme::chips.nameWidth,
                                   QFontMetrics(OverlayStyle::caption()).horizontalAdvance(shownName()));
    return {ConversationTheme::chips.leading + ConversationTheme::chips.thumbnail + ConversationTheme::chips.spacing
                + nameWidth + ConversationTheme::chips.spacing + m_remove->width() + ConversationTheme::chips.trailing,
            ConversationTheme::chips.height};
}

QRect AttachmentChip::thumbnailRect() const
{
    return {ConversationTheme::chips.leading,
            (ConversationTheme::chips.height - ConversationTheme::chips.thumbnail) / 2,
            ConversationTheme::chips.thumbnail, ConversationTheme::chips.thumbnail};
}

QRect AttachmentChip::nameRect() const
{
    const int left = thumbnailRect().right() + 1 + ConversationTheme::chips.spacing;
    const int width = std::min(ConversationTheme::chips.nameWidth,
                               QFontMetrics(OverlayStyle::caption()).horizontalAdvance(shownName()));
    return {left, 0, width, ConversationTheme::chips.height};
}

void AttachmentChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ConversationTheme::chips.fill.color());
    // Half the height as the radius turns both ends into half circles.
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    drawThumbnail(painter);
    painter.setFont(OverlayStyle::caption());
    painter.setPen(ConversationTheme::chips.name.color());
    painter.drawText(nameRect(), Qt::AlignLeft | Qt::AlignVCenter, shownName());
}

void AttachmentChip::drawThumbnail(QPainter& painter) const
{
    const QRect box = thumbnailRect();
    const QString path = m_file.toLocalFile();
    // Read when drawn, as the chip has no cache: a file changed on disk shows its new picture.
    QImageReader reader(path);
    // canRead() goes by whether the reader can handle the file, so folders and other kinds of file
    // leave a null image and fall through to the icon. So does a picture that fails to decode.
    const QImage image = reader.canRead() ? reader.read() : QImage();
    if (!image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), ConversationTheme::chips.thumbnailRadius,
                            ConversationTheme::chips.thumbnailRadius);
        painter.save();
        painter.setClipPath(clip);
        // Scales the picture until it covers the box, then centres it so that the overhang is cut
        // equally on both sides. In a 26-point box, a 400 x 200 picture becomes 52 x 26 and loses
        // 13 points left and right; the clip path does the cutting and rounds the corners.
        const QSize filled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target{QPointF(), QSizeF(filled)};
        target.moveCenter(QRectF(box).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.restore();
        return;
    }
    const QFileInfo info(path);
    const QIcon icon = QFileIconProvider().icon(info);
    // An icon can be non-null and still have no sizes to offer; painting it could leave the box
    // blank, so that case gets the symbol too.
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
        icon.paint(&painter, box);
        return;
    }
    Symbols::draw(painter, info.isDir() ? QStringLiteral("folder.fill") : QStringLiteral("doc"), box,
                  ConversationTheme::chips.iconFallback.color());
}

namespace {

// Over the strip's ends, the window's own material laid on more thickly towards the edge, so that chips
// beyond it fade out there. Takes no clicks.
class EdgeFade final : public QWidget {
public:
    // Being a child of the viewport and not of the row, the fade stays at the strip's ends while
    // the chips move beneath it.
    explicit EdgeFade(AttachmentChips& strip) : QWidget(strip.viewport()), m_strip(strip)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor material = GlassSurface::material(GlassSurface::over(m_strip));
        QColor clear = material;
        // The same colour at zero alpha, so that only the opacity changes along the gradient and
        // not the hue.
        clear.setAlpha(0);
        const int fade = ConversationTheme::chips.fade;
        // The gradient runs from the edge `from`, where it is opaque, inwards to `to`, where it is
        // clear. For the trailing edge `from` is the larger number, hence the min for the left
        // side: with a width of 300 and a fade of 20, (300, 280) fills columns 280 to 299.
        const auto paintEdge = [&](int from, int to) {
            QLinearGradient gradient(from, 0, to, 0);
            gradient.setColorAt(0, material);
            gradient.setColorAt(1, clear);
            painter.fillRect(QRect(std::min(from, to), 0, fade, height()), gradient);
        };
        if (m_strip.moreBefore()) {
            paintEdge(0, fade);
        }
        if (m_strip.moreAfter()) {
            paintEdge(width(), width() - fade);
        }
    }

private:
    AttachmentChips& m_strip;
};

} // namespace

AttachmentChips::AttachmentChips(std::function<void(const QUrl&)> remove, QWidget* parent)
    : QScrollArea(parent), m_remove(std::move(remove))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // nothing in the strip takes the keyboard
    // Hiding the bars does not disable them: the horizontal one still holds the position and range
    // that wheelEvent() and the fade work with.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps the width that adjustSize() gives it in setFiles(), and whatever exceeds the
    // viewport becomes the scroll range.
    setWidgetResizable(false);
    setFixedHeight(ConversationTheme::chips.height);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* fade = new EdgeFade(*this);
    // The fade lies over the chips and follows the scrolling.
    viewport()->installEventFilter(this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, fade, [fade] { fade->update(); });
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, fade, [fade] { fade->update(); });
    // eventFilter() uses m_fade without a null check, so it must be set before the viewport gets
    // its first resize.
    m_fade = fade;
    setVisible(false);
}

// With a row that fits, minimum, value and maximum coincide, so this and moreAfter() are both
// false and neither end fades.
bool AttachmentChips::moreBefore() const { return horizontalScrollBar()->value() > horizontalScrollBar()->minimum(); }

bool AttachmentChips::moreAfter() const { return horizontalScrollBar()->value() < horizontalScrollBar()->maximum(); }

void AttachmentChips::wheelEvent(QWheelEvent* event)
{
    // A wheel turns up and down: either way it moves the row along.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Pixel deltas, where the device sends them, are used as they are; otherwise the angle is
    // converted, one notch of 120 moving the row by wheelStep and a delta of 60 by half of that.
    // In both cases the axis with the larger movement wins, and on a tie the vertical one.
    const int along = !pixels.isNull() ? (std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y())
                                       : (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y())
            * ConversationTheme::chips.wheelStep / QWheelEvent::DefaultDeltasPerStep;
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(before - along);
    // setValue() clamps to the range, so at an end the value stays put and the event is left
    // unaccepted, which lets a parent widget scroll instead.
    event->setAccepted(bar->value() != before);
}

bool AttachmentChips::eventFilter(QObject* watched, QEvent* event)
{
    // No layout manages the fade, so it has to be resized by hand to keep covering the viewport.
    if (watched == viewport() && event->type() == QEvent::Resize) {
        m_fade->setGeometry(viewport()->rect());
    }
    return QScrollArea::eventFilter(watched, event);
}

void AttachmentChips::setFiles(const QList<QUrl>& files)
{
    if (files == m_files) {
        return;
    }
    m_files = files;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(ConversationTheme::chips.rowMargin, 0, ConversationTheme::chips.rowMargin, 0);
    layout->setSpacing(ConversationTheme::chips.rowSpacing);
    for (const QUrl& file : files) {
        layout->addWidget(new AttachmentChip(file, m_remove, row), 0, Qt::AlignVCenter);
    }
    row->adjustSize();
    // The scroll area takes ownership of the row and deletes the previous one with its chips, so
    // pointers obtained from chips() do not outlive a change of files. The row is sized beforehand
    // because the area does not resize it.
    setWidget(row);
    // The new row enters the viewport above its existing children and would otherwise cover the
    // fade.
    m_fade->raise();
    setVisible(!files.isEmpty());
}

QList<AttachmentChip*> AttachmentChips::chips() const
{
    // The chips are direct children of the row, created in file order, and come back in that
    // order. Before the first setFiles() there is no row and the list is empty.
    return widget() ? widget()->findChildren<AttachmentChip*>() : QList<AttachmentChip*>();
}
