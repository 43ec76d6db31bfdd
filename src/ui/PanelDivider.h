#pragma once

#include <QWidget>

// A hairline across a page, in the separator colour at 60 %.
class PanelDivider final : public QWidget {
    Q_OBJECT
public:
    explicit PanelDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
