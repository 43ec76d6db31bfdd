#pragma once

#include <QScrollArea>

// The vertical scroll view of the panel pages: no frame, no background of its own, no keyboard focus
// (the page handles the arrow keys), and a thin rounded indicator in place of the platform's bar.
class PanelScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget* parent = nullptr);

    // Shows `content`, which keeps the page's background (the scroll area would fill it).
    void setContent(QWidget* content);
    // The thin indicator's look, for other scroll views of the overlays.
    [[nodiscard]] static QString indicatorSheet(Qt::Orientation orientation = Qt::Vertical);
};
