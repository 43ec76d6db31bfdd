#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class SymbolMark;

// One option row of a question: its mark, label and description; the whole row takes clicks, and it is
// tinted while it holds the keyboard highlight.
class QuestionOption final : public QWidget {
    Q_OBJECT
public:
    QuestionOption(const QString& label, const QString& description, std::function<void()> clicked,
                   QWidget* parent = nullptr);

    void set(const QString& mark, bool chosen, bool highlighted);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    [[nodiscard]] const SymbolMark& mark() const { return *m_mark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SymbolMark* m_mark;
    std::function<void()> m_clicked;
    bool m_highlighted = false;
};
