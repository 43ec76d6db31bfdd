#pragma once

#include <QAbstractButton>

#include <optional>

// One selectable row of a card's list or of the command menu: the title (with an optional hint after it)
// and an optional detail line below, then the trailing view at the far edge. It is at least 34 high, 44
// with a detail line; when selected it lies on the accent colour at 22 %. The whole row, its empty space
// and trailing view included, takes clicks (`clicked`). Texts are drawn as plain text; outside text must
// already be prepared with OutsideText.
class CardRow final : public QAbstractButton {
    Q_OBJECT
public:
    // Takes ownership of `trailing`, which may be null.
    CardRow(const QString& title, const std::optional<QString>& hint, const std::optional<QString>& detail,
            bool selected, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const std::optional<QString>& hint() const { return m_hint; }
    [[nodiscard]] const std::optional<QString>& detail() const { return m_detail; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The row's fill now: the accent at 22 % when selected, else clear.
    [[nodiscard]] QColor fill() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double textHeight() const;
    [[nodiscard]] int trailingWidth() const;

    QString m_title;
    std::optional<QString> m_hint;
    std::optional<QString> m_detail;
    bool m_selected = false;
    QWidget* m_trailing = nullptr;
};
