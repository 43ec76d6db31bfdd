#include "app/EdgeGeometry.h"
#include "app/SkelbruneModel.h"
#include "conversation/HerdrOutputView.h"
#include "hub/HerdrClient.h"
#include "support/Gallery.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

HerdrAgent agent(const QString& title)
{
    HerdrAgent a;
    a.paneID = QStringLiteral("1");
    a.session = QStringLiteral("main");
    a.title = title;
    a.provider = QStringLiteral("claude");
    a.state = QStringLiteral("working");
    a.context = QStringLiteral("/home/me/api");
    return a;
}

QRect inView(const QWidget& child, const QWidget& view) { return QRect(child.mapTo(&view, QPoint(0, 0)), child.size()); }

const QString fsi(QChar(0x2068));
const QString pdi(QChar(0x2069));

} // namespace

TEST(HerdrOutputView, ShowsTheAgentAndAsksToResize)
{
    SkelbruneModel model(false);
    QList<bool> resizes;
    int closes = 0;
    HerdrOutputView view(model.herdr(), [&] { ++closes; }, [&](bool collapsed) { resizes << collapsed; });
    view.showAgent(agent("Fix the parser"));
    const QImage image = Gallery::render(view, EdgeGeometry::agentWindowSize, "conversation");
    ASSERT_EQ(image.size(), EdgeGeometry::agentWindowSize.toSize());
    EXPECT_TRUE(view.text().startsWith(fsi + "Fix the parser" + pdi + "\n"));

    // The title on top at the left, the details under it, the buttons at the right of the title.
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_GE(labels.size(), 2);
    const QRect title = inView(*labels[0], view);
    const QRect details = inView(*labels[1], view);
    EXPECT_GT(Gallery::brightPixels(image, title), 0);
    EXPECT_GT(Gallery::brightPixels(image, details), 0);
    EXPECT_LT(title.bottom(), details.top());
    EXPECT_LT(title.left(), image.width() / 4);
    for (const QPushButton* button : view.findChildren<QPushButton*>()) {
        EXPECT_GT(inView(*button, view).left(), title.left()) << button->text().toStdString();
    }

    const auto buttons = view.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->click();
    }
    EXPECT_EQ(resizes, QList<bool>{true});
    EXPECT_EQ(closes, 1);
}

// Titles and output come from the agent's terminal: shown as written, never as markup, without control
// characters, and each line isolated so it cannot reorder its neighbours.
TEST(HerdrOutputView, OutsideTextIsPlain)
{
    SkelbruneModel model(false);
    HerdrOutputView view(model.herdr(), [] {}, [](bool) {});
    view.showAgent(agent(QString("<b>x</b>\n") + QChar(0x202e) + "rtl\x1b[1m"));
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_TRUE(view.text().startsWith(fsi + "<b>x</b> rtl[1m" + pdi + "\n")) << view.text().toStdString();
    EXPECT_FALSE(view.text().contains(QChar(0x202e)));
    EXPECT_FALSE(view.text().contains(QChar(0x1b)));
}
