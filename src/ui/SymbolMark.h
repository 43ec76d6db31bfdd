#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One kit symbol in a colour, in the square it takes beside text of a given size.
class SymbolMark final : public QWidget {
    Q_OBJECT
public:
    SymbolMark(const QString& name, const QColor& color, double fontSize, QWidget* parent = nullptr);

    void set(const QString& name, const QColor& color);
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QColor m_color;
};
