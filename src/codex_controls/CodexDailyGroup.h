#pragma once

#include <QWidget>

class QVBoxLayout;

// A group box of the Codex controls panel: its label above its content in one column, padded, as
// wide as the panel, on a faint rounded fill.
class CodexDailyGroup final : public QWidget {
    Q_OBJECT
public:
    explicit CodexDailyGroup(const QString& label, QWidget* parent = nullptr);

    // Appends `widget` below the label (and what came before); the group owns it.
    void addWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column;
};
