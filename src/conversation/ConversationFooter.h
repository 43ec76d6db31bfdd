#pragma once

#include <QAbstractButton>
#include <QWidget>

class ConversationPanel;

// One fact of the footer: a symbol before its text, on one line, shortened as the Part's item says;
// `ActivityToggle` is the clickable kind.
class FooterLabel : public QAbstractButton {
    Q_OBJECT
public:
    FooterLabel(const QString& symbol, Qt::TextElideMode elide, QWidget* parent = nullptr);

    void setLabel(const QString& text, const QString& help);
    // The text as drawn at the label's width: shortened as its kind is when it does not fit.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // The least width at which it shows what it must keep: a text shortened in the middle, its first and
    // last few characters around the ellipsis; any other, its symbol.
    [[nodiscard]] int keptWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Qt::TextElideMode m_elide;
};

// The window's bottom line: the project, the branch and the model the conversation last reported, and
// the count of background-activity messages, which shows or hides them when clicked. Where the line is
// short, the project gives way first, down to a third of the line, and the branch and the model then
// give way, shortened in the middle around their first and last few characters.
class ConversationFooter final : public QWidget {
    Q_OBJECT
public:
    explicit ConversationFooter(ConversationPanel& panel, QWidget* parent = nullptr);

    void refresh();
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] FooterLabel* project() const { return m_project; }
    [[nodiscard]] FooterLabel* branch() const { return m_branch; }
    [[nodiscard]] FooterLabel* model() const { return m_model; }
    [[nodiscard]] FooterLabel* activity() const { return m_activity; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places the shown labels along the line.
    void arrange();

    ConversationPanel& m_panel;
    FooterLabel* m_project;
    FooterLabel* m_branch;
    FooterLabel* m_model;
    FooterLabel* m_activity;
};
