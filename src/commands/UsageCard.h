#pragma once

#include "model/ProviderUsage.h"
#include "ui/FrameTicker.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The card that answers "/usage": every provider that reports rate-limit windows, with each window's
// time to its reset, percentage left and bar. It reads nothing itself; its countdowns move on every
// 60 seconds of the shared clock. Main thread.
class UsageCard final : public QWidget {
    Q_OBJECT
public:
    UsageCard(QList<ProviderUsage> rows, std::function<void()> close, QWidget* parent = nullptr);
    ~UsageCard() override;

    // What each window line shows, for tests: the title, "resets in …" (empty without a reset) and the
    // percentage, and whether it is low.
    struct Line {
        QString provider;
        QString title;
        QString resets;
        QString percent;
        bool low = false;

        bool operator==(const Line&) const = default;
    };
    [[nodiscard]] QList<Line> lines() const;
    // Shows the hub's newer rows.
    void setRows(const QList<ProviderUsage>& rows);
    // "No usage reported yet." when no provider has a window, else empty.
    [[nodiscard]] QString emptyText() const;
    // The bar's tint of a window of provider `id` with `remaining` percent left.
    [[nodiscard]] static QColor barTint(const QString& id, int remaining);
    [[nodiscard]] static bool isLow(int remaining);

private:
    void rebuild();

    QList<ProviderUsage> m_rows;
    std::function<void()> m_close;
    QDateTime m_now;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    FrameTicker::Subscription m_timeline = 0;
};
