#pragma once

#include <QScrollArea>

// A vertical scroll view as tall as its content up to `cap`, scrolling beyond that; it never stretches
// past its content.
class CappedScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    CappedScrollArea(QWidget* content, double cap, QWidget* parent = nullptr);

    // The height the content wants at the current width.
    [[nodiscard]] int contentHeight() const;
    // Re-measures after the content changed.
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double m_cap;
};
