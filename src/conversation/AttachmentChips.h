#pragma once

#include <QAbstractButton>
#include <QList>
#include <QScrollArea>
#include <QUrl>

#include <functional>

// One pending attachment: a 26-point thumbnail (the picture itself for an image file, else the file's
// icon), the file name cut in the middle at 140 points, and a remove button.
class AttachmentChip final : public QWidget {
    Q_OBJECT
public:
    AttachmentChip(QUrl file, std::function<void(const QUrl&)> remove, QWidget* parent = nullptr);

    [[nodiscard]] const QUrl& file() const { return m_file; }
    // The name as drawn: plain, isolated, cut in the middle to the name width.
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect thumbnailRect() const;
    [[nodiscard]] QRect nameRect() const;
    void drawThumbnail(QPainter& painter) const;

    QUrl m_file;
    QAbstractButton* m_remove;
};

// The strip of chips, one per file in order, scrolled sideways without scroll bars: the wheel scrolls it
// sideways, and an edge beyond which more chips lie fades out.
class AttachmentChips final : public QScrollArea {
    Q_OBJECT
public:
    explicit AttachmentChips(std::function<void(const QUrl&)> remove, QWidget* parent = nullptr);

    // Shows `files`; rebuilt only when they differ.
    void setFiles(const QList<QUrl>& files);
    [[nodiscard]] const QList<QUrl>& files() const { return m_files; }
    [[nodiscard]] QList<AttachmentChip*> chips() const;
    // Whether more chips lie beyond the leading and the trailing edge.
    [[nodiscard]] bool moreBefore() const;
    [[nodiscard]] bool moreAfter() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QUrl&)> m_remove;
    QList<QUrl> m_files;
    QWidget* m_fade = nullptr;
};
