#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// A text button of the panel pages: the app's own text, optionally after a symbol, in one colour with no
// bezel ("New session", "Agents" with a chevron), or on a rounded bordered fill (`Look::bordered`).
class PanelTextButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { plain, bordered };

    PanelTextButton(const QString& text, const QFont& font, const QColor& color, std::function<void()> action,
                    QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setLook(Look look);
    void setLabel(const QString& text);
    [[nodiscard]] const QColor& color() const { return m_color; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] double symbolSide() const;
    [[nodiscard]] QSizeF padding() const;

    QString m_symbol;
    QFont m_font;
    QColor m_color;
    Look m_look = Look::plain;
};
