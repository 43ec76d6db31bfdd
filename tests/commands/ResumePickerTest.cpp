#include "commands/ResumePicker.h"

#include "commands/CardKeys.h"
#include "commands/CardRow.h"
#include "slash_commands/CardReading.h"
#include "support/CardHarness.h"
#include "support/CommandTestKit.h"
#include "support/ConversationFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ConversationFiles;

namespace {

const QString project = QStringLiteral("/work/app");
const QDateTime start(QDate(2026, 11, 1), QTime(8, 0), Qt::UTC);

void conversation(const QString& id, const QString& title, int minutes)
{
    write(projectFolder("-work-app") + '/' + id + ".jsonl", prompt(id, title), start.addSecs(minutes * 60));
}

struct ResumePickerFixture {
    QStringList sent;
    int closed = 0;
    CardHarness window;
    ResumePicker* card;

    ResumePickerFixture()
    {
        card = window.hold(new ResumePicker(std::make_unique<CardReading>(), project, std::nullopt,
                                            [this](const QString& text) { sent << text; }, [this] { ++closed; }));
    }

    void waitLoaded()
    {
        QSignalSpy loaded(card, &ResumePicker::loaded);
        ASSERT_TRUE(card->conversations() || loaded.wait());
    }

    QStringList titles() const
    {
        QStringList out;
        for (const auto& entry : card->shown()) {
            out << entry.title;
        }
        return out;
    }
};

} // namespace

// Held, the pool draws nothing either: the card is not yet drawn, so Return is not yet its own.
TEST(ResumePicker, WhileLoadingReturnPicksNothingAndNothingIsSent)
{
    conversation("a", "Fix login flow", 3);
    PoolGate gate;
    ResumePickerFixture picker;
    EXPECT_EQ(picker.card->conversations(), std::nullopt);
    EXPECT_FALSE(picker.window.press(Qt::Key_Down, Qt::NoModifier, CardHarness::kDrawn + 1000));
    EXPECT_EQ(picker.card->highlighted(), 0);
    EXPECT_FALSE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn + 1001));
    EXPECT_TRUE(picker.sent.isEmpty());
    EXPECT_EQ(picker.closed, 0);
    gate.release();
    picker.waitLoaded();
    EXPECT_EQ(picker.titles(), QStringList{"Fix login flow"});
}

// Drawn and past its wait, the picker owns Return even while its list loads: a Return then picks nothing and
// goes no further, where it would send what the message field holds. One pressed before the picker was
// drawn was meant for what opened it, and passes on.
TEST(ResumePicker, OnceDrawnAReturnWhileTheListLoadsIsSwallowed)
{
    conversation("a", "Fix login flow", 3);
    std::optional<PoolGate> gate(std::in_place);
    ResumePickerFixture picker;
    // The list is held back where it arrives, so the pool is free to draw the card.
    auto* reading = picker.card->findChild<CardReading*>();
    ASSERT_TRUE(reading);
    reading->blockSignals(true);
    EXPECT_FALSE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn - 20));
    gate.reset();
    const KeyDownMonitor& keys = picker.card->findChild<CardKeys*>()->monitor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.drawnInView(); }));
    ASSERT_EQ(picker.card->conversations(), std::nullopt);
    EXPECT_TRUE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn + 600));
    EXPECT_TRUE(picker.sent.isEmpty());
    EXPECT_EQ(picker.closed, 0);
}

TEST(ResumePicker, SearchNarrowsByTitleAndKeysPickTheHighlightedRow)
{
    conversation("id-fix", "Fix login flow", 3);
    conversation("id-prefix", "Prefix cache", 2);
    conversation("id-other", "Write the docs", 1);
    ResumePickerFixture picker;
    picker.waitLoaded();
    EXPECT_EQ(picker.titles(), (QStringList{"Fix login flow", "Prefix cache", "Write the docs"}));
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));  // no wrap at the end
    EXPECT_EQ(picker.card->highlighted(), 2);
    EXPECT_TRUE(static_cast<CardRow*>(picker.card->rows()[2])->isSelected());

    picker.card->searchField()->setText(QStringLiteral("FIX"));
    EXPECT_EQ(picker.titles(), (QStringList{"Fix login flow", "Prefix cache"}));
    EXPECT_EQ(picker.card->highlighted(), 0);
    picker.card->searchField()->setText(QStringLiteral("id-"));  // ids are not searched
    EXPECT_TRUE(picker.titles().isEmpty());
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));
    EXPECT_EQ(picker.card->highlighted(), 0);
    EXPECT_TRUE(picker.window.press(Qt::Key_Return));
    EXPECT_TRUE(picker.sent.isEmpty());

    picker.card->searchField()->setText(QStringLiteral("fix"));
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));
    EXPECT_TRUE(picker.window.press(Qt::Key_Up));
    EXPECT_TRUE(picker.window.press(Qt::Key_Up));  // no wrap at the start
    EXPECT_TRUE(picker.window.press(Qt::Key_Down));
    EXPECT_FALSE(picker.window.press(Qt::Key_Tab));
    EXPECT_TRUE(picker.window.press(Qt::Key_Return));
    EXPECT_EQ(picker.sent, QStringList{"/resume id-prefix"});
    EXPECT_EQ(picker.closed, 1);
}

// Like a question card, the picker takes no Return in its first half second on show, by the key's own
// stamp: a Return pressed then was meant for what opened it, however late it is handled.
TEST(ResumePicker, AReturnInItsFirstHalfSecondPicksNothing)
{
    conversation("one", "Only one", 1);
    ResumePickerFixture picker;
    picker.waitLoaded();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker.window));
    EXPECT_FALSE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn - 20));
    EXPECT_FALSE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn + 499));
    EXPECT_TRUE(picker.sent.isEmpty());
    EXPECT_TRUE(picker.window.press(Qt::Key_Return, Qt::NoModifier, CardHarness::kDrawn + 500));
    EXPECT_EQ(picker.sent, QStringList{"/resume one"});
}

TEST(ResumePicker, ClickChoosesEscapeClosesAndAClosedPickerDropsItsList)
{
    conversation("one", "Only one", 1);
    ResumePickerFixture picker;
    picker.waitLoaded();
    static_cast<QAbstractButton*>(picker.card->rows().first())->click();
    EXPECT_EQ(picker.sent, QStringList{"/resume one"});
    EXPECT_EQ(picker.closed, 1);

    ResumePickerFixture escaped;
    EXPECT_TRUE(escaped.window.press(Qt::Key_Escape));
    EXPECT_EQ(escaped.closed, 1);
    EXPECT_TRUE(escaped.sent.isEmpty());
    escaped.waitLoaded();

    int sent = 0;
    PoolGate gate;
    auto* early = new ResumePicker(std::make_unique<CardReading>(), project, std::nullopt, [&](const QString&) { ++sent; }, [] {});
    delete early;
    gate.release();
    settleReads();
    EXPECT_EQ(sent, 0);
}

TEST(ResumePicker, TheHighlightedRowIsScrolledIntoView)
{
    for (int i = 0; i < 30; ++i) {
        conversation(QStringLiteral("c%1").arg(i), QStringLiteral("Conversation %1").arg(i), i);
    }
    ResumePickerFixture picker;
    picker.waitLoaded();
    auto* scroll = picker.card->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    for (int i = 0; i < 12; ++i) {
        picker.window.press(Qt::Key_Down);
    }
    QWidget* row = picker.card->rows()[12];
    const int top = row->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + row->height(), scroll->viewport()->height());
    for (int i = 0; i < 12; ++i) {
        picker.window.press(Qt::Key_Up);
    }
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

// A project without earlier conversations says so in full: the note has the room its words need, centred,
// 16 points below the search field's end of the list.
TEST(ResumePicker, AnEmptyListSaysSoInFull)
{
    ResumePickerFixture picker;
    picker.waitLoaded();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel* note = nullptr;
    for (QLabel* label : picker.card->findChildren<QLabel*>()) {
        note = label->text() == "No earlier conversations here." ? label : note;
    }
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isVisible());
    const QRect words = note->fontMetrics().boundingRect(note->contentsRect(), Qt::TextWordWrap, note->text());
    EXPECT_LE(words.height(), note->contentsRect().height()) << "the last words are cut off";
    EXPECT_TRUE(note->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(note->y(), 16);
}
