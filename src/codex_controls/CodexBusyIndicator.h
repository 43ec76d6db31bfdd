#pragma once

#include "ui/Spinner.h"

#include <QWidget>

// The panel's small indeterminate progress indicator; spins only while shown.
class CodexBusyIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit CodexBusyIndicator(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Spinner m_spinner;
};
