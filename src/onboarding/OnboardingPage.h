#pragma once

#include <QLabel>
#include <QWidget>

class QVBoxLayout;

// The columns every tour page is laid out in: the middle scrolls on a screen too short for what it must
// show (its gaps and boxes that may give way do so first),
// while what is added `below` it (the page's buttons) stays in sight. The scroll's indicator stands in
// the page's right padding, so the middle keeps its width whether it shows or not.
struct PageColumns {
    QVBoxLayout* middle;
    QVBoxLayout* below;
    QWidget* middleWidget;
};
[[nodiscard]] PageColumns pageColumns(QWidget& page);
// Lays the tour's dark glass plate behind the middle's block of text, from the top of `first` to the
// lowest of what it and `ends` show (widgets in the middle, or in something it holds), across the
// middle's whole column. The plate scrolls with the text.
void plateBehind(const PageColumns& columns, QWidget* first, const QList<QWidget*>& ends);

// The one-line page title: the serif title font, shrunk down to 0.8 of its size before it is cut.
class OnboardingTitle final : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingTitle(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    // The pixel size `text` is drawn at in `width`: 30 when it fits, smaller down to 24, then cut.
    [[nodiscard]] static int fittedSize(const QString& text, double width);
    [[nodiscard]] static QFont font(int pixelSize);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The common frame of a tour page: art (160 high), title, subtitle in a box of at least 62 points that
// grows with a longer one, the page's content, a flexible gap of at least 12 and the buttons. On a screen
// a few points too short the middle gives them up from its margins (the blank around the art, half of
// each gap between its parts) before it scrolls.
class OnboardingPage : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the three views; any may be null for an empty one.
    OnboardingPage(const QString& title, const QString& subtitle, QWidget* art, QWidget* content, QWidget* buttons,
                   QWidget* parent = nullptr);

    void setTitle(const QString& title) { m_title->setText(title); }
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] QString title() const { return m_title->text(); }
    [[nodiscard]] QString subtitle() const { return m_subtitle->text(); }
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitle; }
    [[nodiscard]] QWidget* subtitleBox() const { return m_subtitleBox; }
    [[nodiscard]] QWidget* contentArea() const { return m_content; }
    [[nodiscard]] OnboardingTitle* titleView() const { return m_title; }
    // The plate behind the page's text from `first` (the title when null) down to the subtitle or what
    // `last` shows (the content when null): the art joins it where it carries words of its own.
    void setPlate(QWidget* first, QWidget* last = nullptr);

private:
    PageColumns m_columns;
    OnboardingTitle* m_title;
    QLabel* m_subtitle;
    QWidget* m_subtitleBox;
    QWidget* m_content;
};
