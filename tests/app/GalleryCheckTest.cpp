#include "support/Gallery.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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
        const char* fault;  // empty for a sound window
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
         ""},
        {"sound: a dialog on a dimming layer over a page",
         [](QWidget& window) {
             (new QVBoxLayout(&window))->addWidget(wrapped(&window));
             auto* scrim = new QWidget(&window);
             scrim->setAttribute(Qt::WA_StyledBackground);
             scrim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 100)"));
             scrim->setGeometry(window.rect());
             wrapped(scrim)->setGeometry(20, 30, 160, 60);
         },
         ""},
        {"a wrapped label given one line",
         [](QWidget& window) {
             auto* column = new QVBoxLayout(&window);
             column->addWidget(wrapped(&window));
             window.findChild<QLabel*>()->setFixedHeight(16);
             column->addStretch();
         },
         "is 16 high and needs"},
        {"a label placed over its box and running into the button below it",
         [](QWidget& window) {
             QLabel* label = wrapped(&window);
             label->setGeometry(0, 0, 120, label->heightForWidth(120));
             (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(0, 30, 80, 30);
         },
         "runs into QPushButton"},
        {"a button cut by its group",
         [](QWidget& window) {
             auto* group = new QWidget(&window);
             group->setGeometry(0, 0, 200, 20);
             (new QPushButton(QStringLiteral("Go"), group))->setGeometry(0, 0, 80, 30);
         },
         "QPushButton at (0, 0, 80×30) reaches outside QWidget"},
        {"a button past the window's edge",
         [](QWidget& window) { (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(150, 100, 80, 30); },
         "reaches outside its window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedWindow checked(c.build);
        const QStringList faults = Gallery::layoutFaults(checked.window);
        if (QString::fromUtf8(c.fault).isEmpty()) {
            EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        } else {
            ASSERT_EQ(faults.size(), 1) << faults.join('\n').toStdString();
            EXPECT_TRUE(faults.first().contains(QString::fromUtf8(c.fault))) << faults.first().toStdString();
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
