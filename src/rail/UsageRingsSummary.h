#pragma once

#include "model/ProviderUsage.h"

#include <QColor>
#include <QList>
#include <QWidget>

// One line of usage: for each provider that reports a window, a ring, its name and the percentage left
// of its headline window (the weekly one when there is one); before any report "Checking usage…", and
// "Usage not reported" when no provider has a window. In 13-point text, groups 14 points apart.
class UsageRingsSummary final : public QWidget {
    Q_OBJECT
public:
    // One provider's group as shown.
    struct Group {
        QString id;
        QString name;
        int remaining = 0;
        QColor tint;
        QString accessibleText;  // "<name>, <n> percent left <period>"

        bool operator==(const Group&) const = default;
    };
    // The groups of `rows`, in order, leaving out rows without a window.
    [[nodiscard]] static QList<Group> groups(const QList<ProviderUsage>& rows);
    // The label shown when no group is: "Checking usage…" for no rows, else "Usage not reported".
    [[nodiscard]] static QString placeholder(const QList<ProviderUsage>& rows);
    // The ring's tint for a provider id: Claude's, Codex's, else the secondary colour.
    [[nodiscard]] static QColor tint(const QString& id);
    // The colour of a remaining percentage: the low colour at or under the warning level.
    [[nodiscard]] static QColor percentColor(int remaining);

    explicit UsageRingsSummary(QWidget* parent = nullptr);

    void setRows(const QList<ProviderUsage>& rows);
    [[nodiscard]] const QList<Group>& shownGroups() const { return m_groups; }
    [[nodiscard]] const QString& shownPlaceholder() const { return m_placeholder; }
    // Where each group's ring is drawn, in order; the placeholder's symbol box when there is none.
    [[nodiscard]] QList<QRectF> ringBoxes() const;
    [[nodiscard]] QList<QRectF> percentBoxes() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Slot {
        QRectF ring;
        QRectF name;
        QRectF percent;
    };
    [[nodiscard]] QList<Slot> layoutSlots() const;

    QList<Group> m_groups;
    QString m_placeholder;
};
