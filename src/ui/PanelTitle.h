#pragma once

#include "ui/Transition.h"

#include <QWidget>

// The two-line heading of a panel page: the title in 22-point bold over a secondary 13-point subtitle,
// each one line, truncated at the end. The texts are the app's own. A new subtitle (its counts) rolls
// in from below as the old one rolls out above.
class PanelTitle final : public QWidget {
    Q_OBJECT
public:
    PanelTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setSubtitle(const QString& subtitle);
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QString& subtitle() const { return m_subtitle; }
    // The boxes the two lines are drawn in.
    [[nodiscard]] QRectF titleBox() const;
    [[nodiscard]] QRectF subtitleBox() const;

    [[nodiscard]] static QFont titleFont();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    QString m_previous;    // the subtitle rolling out
    Transition m_roll{1};  // 0 just changed, 1 settled
};
