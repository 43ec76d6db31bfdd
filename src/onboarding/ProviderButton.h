#pragma once

#include "services/Account.h"
#include "ui/Spinner.h"

#include <QAbstractButton>

// A white capsule "Sign in with …" button with its provider's mark, or a small black spinner in its
// place while that provider's sign-in runs.
class ProviderButton final : public QAbstractButton {
    Q_OBJECT
public:
    ProviderButton(Account::Provider provider, QWidget* parent = nullptr);

    [[nodiscard]] Account::Provider provider() const { return m_provider; }
    void setSpinning(bool spinning);
    [[nodiscard]] bool isSpinning() const { return m_spinner.isRunning(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void changeEvent(QEvent* event) override;

private:
    void paintMark(QPainter& painter, const QRectF& box) const;

    Account::Provider m_provider;
    Spinner m_spinner;
};
