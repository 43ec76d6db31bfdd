#pragma once

#include "ui/Transition.h"

#include <QWidget>

// The heading of a panel page: the title in 22-point bold over a secondary 13-point subtitle, each one
// line truncated at the end; a page whose subtitle can be a sentence lets it take a second line. The texts are the app's own. A new subtitle (its counts) rolls
// in from below as the old one rolls out above. A page's buttons stand at the end of the title's line
// (addTrailing), so the subtitle, which says the longer things, has the heading's whole width below them.
class PanelTitle final : public QWidget {
    Q_OBJECT
public:
    PanelTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    // The subtitle takes a second line where it does not fit in one (a sentence, not counts that change).
    void wrapSubtitle();
    // Places `widget` at the end of the title's line, after any placed before it; the heading owns it.
    void addTrailing(QWidget* widget);
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& subtitle() const { return m_subtitle; }
    // The boxes the two lines are drawn in.
    [[nodiscard]] QRectF titleBox() const;
    [[nodiscard]] QRectF subtitleBox() const;

    [[nodiscard]] static QFont titleFont();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] double trailingWidth() const;
    [[nodiscard]] double trailingBottom() const;
    void placeTrailing();

    QList<QWidget*> m_trailing;
    bool m_wraps = false;
    QString m_title;
    QString m_subtitle;
    QString m_previous;    // the subtitle rolling out
    Transition m_roll{1};  // 0 just changed, 1 settled
};
