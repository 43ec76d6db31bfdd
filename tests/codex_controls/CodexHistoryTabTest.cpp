#include "bridges/CodexLocalServer.h"
#include "bridges/CodexDailyAPI.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexHistoryItem.h"
#include "codex_controls/CodexHistoryView.h"
#include "hub/HerdrClient.h"

#include "CodexTabsKit.h"

#include "support/ButtonText.h"
#include "support/CopiedText.h"
#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/WidgetText.h"

#include <QJsonArray>
#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace CodexTabsKit;

namespace {

std::unique_ptr<CodexDailyControls> openHistory(HerdrClient& hub)
{
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    auto panel = std::make_unique<CodexDailyControls>(hub, thread, "/work/project", [] {}, "History", std::move(services));
    panel->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    QCoreApplication::processEvents();
    return panel;
}

const QJsonArray samples{
    QJsonObject{{"item", QJsonObject{{"type", "userMessage"},
                                     {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Look at this"}},
                                                            QJsonObject{{"type", "localImage"}, {"path", "/tmp/a.png"}},
                                                            QJsonObject{{"type", "mention"}}}}}}},
    QJsonObject{{"type", "commandExecution"}, {"command", "ls"}, {"aggregatedOutput", "a.txt\n"}},
    QJsonObject{{"type", "fileChange"},
                {"changes", QJsonArray{QJsonObject{{"diff", "+x"}}, QJsonObject{{"path", "b.c"}}}}},
    QJsonObject{{"id", "i-9"}, {"value", 3}},
    QJsonObject{{"type", "agentMessage"}, {"text", "Done."}}};

} // namespace

TEST(CodexHistoryItemText, EachKindHasItsText)
{
    struct Case {
        QJsonObject item;
        QString kind;
        QString text;
    };
    const QList<Case> cases{
        {CodexHistoryItem::itemOf(samples.at(0).toObject()), "userMessage", "Look at this\n/tmp/a.png\nAttachment"},
        {samples.at(1).toObject(), "commandExecution", "ls\n\na.txt\n"},
        {QJsonObject{{"type", "commandExecution"}}, "commandExecution", ""},
        {samples.at(2).toObject(), "fileChange", "File\n+x\n\nb.c\n"},
        {samples.at(3).toObject(), "History item", CodexDailyAPI::pretty(samples.at(3).toObject())},
        {QJsonObject{{"type", "plan"}, {"text", 5}}, "plan", CodexDailyAPI::pretty(QJsonObject{{"type", "plan"}, {"text", 5}})},
        {QJsonObject{{"type", "reasoning"}, {"text", "why"}}, "reasoning", "why"}};
    for (const Case& sample : cases) {
        EXPECT_EQ(CodexHistoryItem::kind(sample.item), sample.kind);
        EXPECT_EQ(CodexHistoryItem::text(sample.item), sample.text) << sample.kind.toStdString();
    }
}

TEST(CodexHistoryItemText, AnAmpersandInAKindIsShownNotAShortcut)
{
    const CodexHistoryItem item(QJsonObject{{"type", "search&replace"}, {"value", 1}});
    ASSERT_TRUE(item.collapsible());
    const QString text = item.toggle()->text();
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    EXPECT_EQ(shownOnButton(text), "search&replace");
}

TEST(CodexHistoryItemText, BodyCopiesAsWrittenLeftToRight)
{
    const QString text = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\nrm -rf build");
    for (const QJsonObject& item : {QJsonObject{{"type", "agentMessage"}, {"text", text}},
                                    QJsonObject{{"type", "commandExecution"}, {"text", text}}}) {
        CodexHistoryItem shown(item);
        if (shown.collapsible()) {
            shown.toggle()->setChecked(true);
        }
        shown.show();  // a label selects only while it is on screen
        EXPECT_EQ(copiedText(*shown.body()), text) << item.value("type").toString().toStdString();
        EXPECT_EQ(firstParagraphDirection(*shown.body()), Qt::LeftToRight);
    }
}

// Output or a diff of megabytes on one line: its start only, unwrapped; a message likewise capped.
TEST(CodexHistoryItemText, HugeTextShowsItsStart)
{
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    const QJsonObject items[] = {
        QJsonObject{{"type", "commandExecution"}, {"command", "cat big"}, {"aggregatedOutput", huge}},
        QJsonObject{{"type", "fileChange"}, {"changes", QJsonArray{QJsonObject{{"path", "a"}, {"diff", huge}}}}},
        QJsonObject{{"type", "agentMessage"}, {"text", huge}},
    };
    for (const QJsonObject& item : items) {
        const CodexHistoryItem shown(item);
        const auto* view = qobject_cast<const QPlainTextEdit*>(shown.body());
        const auto* label = qobject_cast<const QLabel*>(shown.body());
        const QString text = view ? view->toPlainText() : label->text();
        EXPECT_LE(text.size(), 64 * 1024 + 32) << item.value("type").toString().toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("MB more)")));
        if (view) {
            EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
        }
    }
}

TEST(CodexHistoryTab, EmptyHistoryEndsAndOlderPagesAppendKeepingWhatIsOpen)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page({}), page(samples, "older"), page({samples.at(4)})});
    HerdrClient hub;
    auto panel = openHistory(hub);
    auto* view = qobject_cast<CodexHistoryView*>(panel->tabContent());
    ASSERT_NE(view, nullptr);
    auto endShown = [&] {
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->text() == "End of saved history.") {
                return label->isVisibleTo(view);
            }
        }
        return false;
    };
    EXPECT_TRUE(endShown());

    panel->state().refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    QList<CodexHistoryItem*> items = view->findChildren<CodexHistoryItem*>();
    ASSERT_EQ(items.size(), 5);
    EXPECT_FALSE(items.at(0)->collapsible());
    ASSERT_TRUE(items.at(3)->collapsible());
    EXPECT_EQ(items.at(3)->toggle()->text().remove(QChar(0x2068)).remove(QChar(0x2069)), "History item");
    EXPECT_FALSE(items.at(3)->body()->isVisibleTo(view));
    items.at(3)->toggle()->click();
    EXPECT_TRUE(items.at(3)->body()->isVisibleTo(view));
    EXPECT_FALSE(endShown());

    for (CodexDailyButton* button : view->findChildren<CodexDailyButton*>()) {
        if (button->text() == "Load older history") {
            button->click();
        }
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    items = view->findChildren<CodexHistoryItem*>();
    EXPECT_EQ(items.size(), 6);
    EXPECT_TRUE(items.at(3)->body()->isVisibleTo(view));
    EXPECT_TRUE(endShown());
}

TEST(Gallery, CodexControlsHistoryTab)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("thread/items/list", {page(samples, "older")});
    HerdrClient hub;
    auto panel = openHistory(hub);
    QAbstractButton* opened = panel->tabContent()->findChildren<CodexHistoryItem*>().at(1)->toggle();
    // Opened, only its chevron turns: the title is not drawn as a pressed button.
    const QRect title(opened->height(), 0, opened->width() - opened->height(), opened->height());
    const QImage shut = opened->grab(title).toImage();
    opened->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened->grab(title).toImage() == shut);
    const QStringList closed = WidgetText::shown(*panel->tabContent());
    Gallery::renderBoth(*panel, "codex-controls-history-tab");
    EXPECT_FALSE(closed.isEmpty());
    EXPECT_TRUE(panel->tabContent()->findChildren<CodexHistoryItem*>().at(1)->toggle()->isChecked())
        << closed.join(" | ").toStdString();
}
