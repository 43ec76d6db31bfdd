#include "conversation/AttachmentChips.h"

#include "conversation/ConversationTheme.h"
#include "platform/OutsideText.h"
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

namespace {

QString fileName(const QUrl& file) { return QFileInfo(file.toLocalFile()).fileName(); }

// The remove button: the filled cross in the secondary colour, no bezel.
class RemoveButton final : public QAbstractButton {
public:
    explicit RemoveButton(QWidget* parent) : QAbstractButton(parent)
    {
        const int side = int(Symbols::side(OverlayStyle::caption().pixelSize()));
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
    setFixedSize(sizeHint());
    const QRect name = nameRect();
    m_remove->move(name.right() + 1 + ConversationTheme::chips.spacing,
                   (ConversationTheme::chips.height - m_remove->height()) / 2);
}

QString AttachmentChip::shownName() const
{
    return QFontMetrics(OverlayStyle::caption())
        .elidedText(TextLabel::outsideLine(fileName(m_file)), Qt::ElideMiddle, ConversationTheme::chips.nameWidth);
}

QSize AttachmentChip::sizeHint() const
{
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
    const QImage image = reader.canRead() ? reader.read() : QImage();
    if (!image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), ConversationTheme::chips.thumbnailRadius,
                            ConversationTheme::chips.thumbnailRadius);
        painter.save();
        painter.setClipPath(clip);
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
    if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
        icon.paint(&painter, box);
        return;
    }
    Symbols::draw(painter, info.isDir() ? QStringLiteral("folder.fill") : QStringLiteral("doc"), box,
                  ConversationTheme::chips.iconFallback.color());
}

AttachmentChips::AttachmentChips(std::function<void(const QUrl&)> remove, QWidget* parent)
    : QScrollArea(parent), m_remove(std::move(remove))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // nothing in the strip takes the keyboard
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setFixedHeight(ConversationTheme::chips.height);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setVisible(false);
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
    setWidget(row);
    setVisible(!files.isEmpty());
}

QList<AttachmentChip*> AttachmentChips::chips() const
{
    return widget() ? widget()->findChildren<AttachmentChip*>() : QList<AttachmentChip*>();
}
