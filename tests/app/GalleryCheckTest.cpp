#include "support/Gallery.h"
#include "ui/GlassSurface.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

// What the gallery's checks catch: every render runs the layout check on the window, and the test main
// fails a test during which Qt warns about painting.

namespace {

const QString sentence = QStringLiteral("A sentence long enough to need three lines in a narrow window.");

// A label that wraps `sentence`, as the views make them.
QLabel* wrapped(QWidget* parent)
{
    auto* label = new QLabel(sentence, parent);
    label->setWordWrap(true);
    return label;
}

// A shown window of 200 × 120 holding what `build` puts in it.
struct CheckedWindow {
    explicit CheckedWindow(const std::function<void(QWidget&)>& build)
    {
        window.resize(200, 120);
        build(window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget window;
};

} // namespace

TEST(GalleryCheck, FindsSqueezedTextTextRunningOnAndWidgetsCutOff)
{
    const struct {
        const char* name;
        std::function<void(QWidget&)> build;
        QStringList faults;  // a part of each fault's sentence; none for a sound window
    } cases[] = {
        {"sound: wrapped text with its room over a scrolled list",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             column->addWidget(wrapped(&window));
             auto* scroll = new QScrollArea(&window);
             auto* list = new QWidget;
             list->setMinimumHeight(400);
             wrapped(list)->setGeometry(0, 360, 150, 60);
             scroll->setWidget(list);
             column->addWidget(scroll);
         },
         {}},
        {"sound: a dialog on a dimming layer over a page",
         [](QWidget& window) {
             (new QVBoxLayout(&window))->addWidget(wrapped(&window));
             auto* scrim = new QWidget(&window);
             scrim->setAttribute(Qt::WA_StyledBackground);
             scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 100)"));
             scrim->setGeometry(window.rect());
             wrapped(scrim)->setGeometry(20, 30, 160, 60);
         },
         {}},
        {"a wrapped label given one line",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             column->addWidget(wrapped(&window));
             window.findChild<QLabel*>()->setFixedHeight(16);
             column->addStretch();
         },
         {"is 16 high and needs"}},
        {"a label placed over its box and running into the button below it",
         [](QWidget& window) {
             QLabel* label = wrapped(&window);
             label->setGeometry(0, 0, 120, label->heightForWidth(120));
             (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(0, 30, 80, 30);
         },
         {"runs into QPushButton"}},
        {"a button cut by its group",
         [](QWidget& window) {
             auto* group = new QWidget(&window);
             group->setGeometry(0, 0, 200, 20);
             (new QPushButton(QStringLiteral("Go"), group))->setGeometry(0, 0, 80, 30);
         },
         {"QPushButton at (0, 0, 80×30) reaches outside QWidget"}},
        {"a button past the window's edge",
         [](QWidget& window) { (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(150, 100, 80, 30); },
         {"reaches outside its window"}},
        {"a scroll bar with nothing to scroll",
         [](QWidget& window) {
             auto* scroll = new QScrollArea(&window);
             scroll->setGeometry(window.rect());
             scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
             scroll->setWidgetResizable(true);
             scroll->setWidget(new QWidget);
         },
         {"is shown with nothing to scroll"}},
        {"a list lower than its one row",
         [](QWidget& window) {
             auto* scroll = new QScrollArea(&window);
             scroll->setGeometry(0, 0, 200, 40);
             scroll->setFrameShape(QFrame::NoFrame);
             scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             auto* list = new QWidget;
             list->resize(180, 90);
             auto* row = new QWidget(list);
             row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
             row->setGeometry(0, 0, 180, 90);
             scroll->setWidget(list);
         },
         {"is 40 high and never shows whole its QWidget, 90 high"}},
        {"a column given less room than its widgets' least lays them over each other",
         [](QWidget& window) {
             auto* group = new QWidget(&window);
             group->setGeometry(0, 0, 200, 100);
             auto* column = new QVBoxLayout(group);
             column->setContentsMargins(0, 0, 0, 0);
             column->setSpacing(0);
             for (const char* text : {"Go", "Stop"}) {
                 auto* button = new QPushButton(QString::fromLatin1(text), group);
                 button->setFixedHeight(60);
                 column->addWidget(button);
             }
         },
         {"reaches outside QWidget", "QPushButton and QPushButton overlap at (0, 50, 200×10)"}},
        {"sound: a badge over an icon, a card over the content, the pages of a stack",
         [](QWidget& window) {
             auto* pages = new QStackedLayout(&window);
             pages->setStackingMode(QStackedLayout::StackAll);
             pages->addWidget(new QPushButton(QStringLiteral("Go")));
             auto* content = new QWidget;
             pages->addWidget(content);
             auto* row = new QHBoxLayout(content);
             row->addWidget(new QPushButton(QStringLiteral("Go"), content));
             auto* card = new QPushButton(QStringLiteral("Allow"), content);
             GlassSurface::standOverContent(*card);
             row->addWidget(card);
             row->setSpacing(-40);
             auto* badge = new QWidget(content);
             badge->setGeometry(10, 10, 12, 12);
         },
         {}},
        {"a field lower than its line",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             auto* field = new QLineEdit(QStringLiteral("019a2b3c"), &window);
             field->setFixedHeight(field->fontMetrics().height() - 4);
             column->addWidget(field);
             column->addStretch();
         },
         {"QLineEdit \"019a2b3c\" is"}},
        {"a button lower than its line",
         [](QWidget& window) {
             auto* button = new QPushButton(QStringLiteral("Go"), &window);
             button->setGeometry(0, 0, 80, button->fontMetrics().height() / 2);
         },
         {"QPushButton \"Go\" is"}},
        {"a button squeezed to nothing",
         [](QWidget& window) { (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(0, 0, 80, 0); },
         {"QPushButton \"Go\" is shown at 80×0, squeezed to nothing"}},
        {"sound: a list given no height, folded and empty widgets",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             auto* list = new QScrollArea(&window);
             list->setFixedHeight(0);
             column->addWidget(list);
             auto* folded = new QPushButton(QStringLiteral("Go"), &window);
             folded->setMaximumHeight(0);
             column->addWidget(folded);
             column->addWidget(new QWidget(&window));
             column->addStretch();
         },
         {}},
        {"a one-line label cut without a mark",
         [](QWidget& window) { (new QLabel(sentence, &window))->setGeometry(0, 0, 100, 30); },
         {"is 100 wide and its line needs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedWindow checked(c.build);
        const QStringList faults = Gallery::layoutFaults(checked.window);
        ASSERT_EQ(faults.size(), c.faults.size()) << faults.join('\n').toStdString();
        for (qsizetype i = 0; i < faults.size(); ++i) {
            EXPECT_TRUE(faults[i].contains(c.faults[i])) << faults[i].toStdString();
        }
    }
}

// A widget under a graphics effect inside another effect's widget, painted on the screen: the outer effect
// draws its source straight onto the backing store, the inner one finds no painter and Qt draws nothing
// of it. Rendering it offscreen (grab, render) shows it whole; only the screen's way warns.
TEST(GalleryCheck, APainterWarningFailsTheTest)
{
    QWidget window;
    window.resize(120, 80);
    auto* outer = new QWidget(&window);
    outer->setGeometry(window.rect());
    auto* inner = new QLabel(QStringLiteral("Hidden"), outer);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* whole = new QGraphicsOpacityEffect;
    whole->setOpacity(1);  // passes its source straight through
    outer->setGraphicsEffect(whole);
    auto* fade = new QGraphicsOpacityEffect;
    fade->setOpacity(0.5);
    inner->setGraphicsEffect(fade);
    EXPECT_NONFATAL_FAILURE(window.repaint(), "Qt warned about painting");
}
