#include "ContentKit.h"
#include "WaitingAgentWindow.h"

#include "conversation/ActivityEntry.h"
#include "conversation/AgentTerminalReadingView.h"
#include "conversation/ConversationArea.h"
#include "conversation/LineClampLabel.h"
#include "conversation/TerminalControlsPad.h"
#include "platform/OutsideText.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "ui/OverlayStyle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace ContentKit;
using namespace HerdrTestKit;
using Content = ConversationArea::Content;

namespace {

// 8,000 lines of 10 characters: 87,999 characters. The last 64 KB in whole lines start at line 2043, after
// 22,473 bytes.
QString manyLines()
{
    QStringList lines;
    for (int n = 0; n < 8000; ++n) {
        lines << QStringLiteral("line %1").arg(n, 5, 10, QLatin1Char('0'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Where the cursor stands before the character at `position` of `document`'s text, laid out.
qreal xAt(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(position);
    (void)document.documentLayout()->blockBoundingRect(block);  // lays the block out
    const QTextLayout& layout = *block.layout();
    const int at = position - block.position();
    return layout.lineForTextPosition(at).cursorToX(at);
}

// The prompt ">" of a row that goes on in Arabic stands left of the row's first Arabic letter.
void leftToRight(const QTextDocument& document, const char* where)
{
    const QString text = document.toPlainText();
    const int prompt = int(text.indexOf(QLatin1Char('>')));
    const int word = int(text.indexOf(QChar(0x0625)));
    ASSERT_GE(prompt, 0) << where;
    ASSERT_GT(word, prompt) << where;
    EXPECT_LT(xAt(document, prompt), xAt(document, word)) << where << ": the prompt stands right of the row";
}

QString cardText(const ExcerptText& card)
{
    return card.plainText().remove(QChar(0x2068)).remove(QChar(0x2069));
}

} // namespace

// A long terminal shows its end: the last 64 KB in whole lines under "… (N KB earlier)", as raw text and as
// the reading excerpt; a copy of the raw text leaves that line out.
TEST(TerminalText, KeepsItsEnd)
{
    World w;
    HerdrOnPath herdr;
    herdr.fake.setScenario({{paneRead("s", "1").join(' '), QJsonObject{{"stdout", manyLines()}}}});
    ConversationArea area(w.panel);
    HerdrAgent pane = herdrPane();
    pane.transcriptReference.reset();  // no conversation: the terminal text shows
    w.open(pane, {});
    ASSERT_TRUE(waitUntil([&] { return w.hub.output() == manyLines(); }));
    endTurn();

    ASSERT_EQ(area.content(), Content::readingView);
    EXPECT_EQ(area.readingView()->earlier(), "… (22 KB earlier)");
    ASSERT_EQ(area.readingView()->cards().size(), 1);
    const QString excerpt = cardText(*area.readingView()->cards().first());
    EXPECT_TRUE(excerpt.startsWith("line 02043\nline 02044")) << excerpt.left(30).toStdString();
    EXPECT_TRUE(excerpt.endsWith("line 07999"));

    w.panel.update([](auto& state) { state.raw = true; });
    const QString raw = area.rawText()->toPlainText();
    EXPECT_TRUE(raw.startsWith("… (22 KB earlier)\nline 02043\nline 02044")) << raw.left(40).toStdString();
    EXPECT_TRUE(raw.endsWith("line 07999"));
    // What a copy takes is the terminal's: its last lines, without the window's line about the rest.
    const QString copied = copiedText(*area.rawText());
    EXPECT_TRUE(copied.startsWith("line 02043\nline 02044")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("line 07999"));
    settle();
}

// A terminal lays each row out left to right: a row whose first letter is Arabic keeps its prompt at its
// left end, in the reading excerpt's card, in the raw text and in the pad's excerpt alike.
TEST(TerminalText, RowsReadLeftToRightWhateverTheirScript)
{
    const QString screen = QStringLiteral("> إصلاح المحلل قبل الدمج\nready");

    AgentTerminalReadingView reading;
    reading.resize(460, 200);
    reading.setOutput(screen, true, false);
    reading.resize(460, reading.heightForWidth(460));
    ASSERT_EQ(reading.cards().size(), 1);
    leftToRight(reading.cards().first()->document(), "reading excerpt");

    {
        World w;
        HerdrOnPath herdr;
        herdr.fake.setScenario({{paneRead("s", "1").join(' '), QJsonObject{{"stdout", screen}}}});
        ConversationArea area(w.panel);
        area.resize(460, 300);
        w.open(herdrPane(), {});
        ASSERT_TRUE(waitUntil([&] { return w.hub.output() == screen; }));
        w.panel.update([](auto& state) { state.raw = true; });
        endTurn();
        leftToRight(*area.rawText()->document(), "raw text");
    }

    WaitingAgentKit::WaitingAgent waiting(596, screen);
    auto* pad = waiting.view->findChild<TerminalControlsPad*>();
    ASSERT_TRUE(pad && pad->excerpt()->isVisibleTo(waiting.view.get()));
    leftToRight(*pad->excerpt()->document(), "pad's excerpt");
}

// The window of an agent whose conversation holds nothing yet reads its screen, whose first row goes on in
// Arabic: the excerpt's card and the pad's excerpt both keep the prompt at the row's left end.
TEST(Gallery, TerminalRowsInAnotherScript)
{
    const QString screen = QStringLiteral("> إصلاح المحلل قبل الدمج …\n  Run the parser's tests again? (y/n)");
    WaitingAgentKit::WaitingAgent w(596, screen, {});
    (void)Gallery::renderBoth(*w.view, QStringLiteral("conversation-terminal-row-in-arabic"));
    const auto* reading = w.view->findChild<AgentTerminalReadingView*>();
    ASSERT_TRUE(reading && !reading->cards().isEmpty());
    leftToRight(reading->cards().first()->document(), "reading excerpt");
    leftToRight(*w.view->findChild<TerminalControlsPad*>()->excerpt()->document(), "pad's excerpt");
}

// The excerpt's cards are keyed by block: a change rebuilds only the cards whose block changed, and a block
// that goes away takes its card with it.
TEST(AgentTerminalReadingView, RebuildsOnlyTheCardsThatChanged)
{
    AgentTerminalReadingView view;
    view.setOutput("first\n\nsecond\n\nthird", true, false);
    ASSERT_EQ(view.cards().size(), 3);
    const QPointer<ExcerptText> first = view.cards()[0];
    const QPointer<ExcerptText> second = view.cards()[1];

    view.setOutput("first\n\nsecond\n\n    third, now code", true, false);
    ASSERT_EQ(view.cards().size(), 3);
    EXPECT_TRUE(first && view.cards()[0] == first);
    EXPECT_TRUE(second && view.cards()[1] == second);
    EXPECT_EQ(cardText(*view.cards()[2]), "    third, now code");
    EXPECT_EQ(view.cards()[2]->font(), OverlayStyle::output());
    EXPECT_TRUE(view.earlier().isEmpty());

    view.setOutput("first\n\nchanged", true, false);
    ASSERT_EQ(view.cards().size(), 2);
    EXPECT_TRUE(first && view.cards()[0] == first);
    EXPECT_EQ(cardText(*view.cards()[1]), "changed");
    EXPECT_EQ(view.cards()[1]->font(), OverlayStyle::body());
}

// A card's text is laid out once, at the width its card gives it: not at the narrow widths a layout
// probes for its hints, and not again to paint it.
TEST(AgentTerminalReadingView, CardsLaidOutOnceAtTheirWidth)
{
    AgentTerminalReadingView view;
    view.resize(460, 1);
    view.setOutput(QString("A paragraph that wraps over a few lines of the card. ").repeated(8) + "\n\n    code\n\nlast", true,
                   false);
    view.resize(460, view.heightForWidth(460));
    view.show();
    (void)view.grab();
    view.adjustSize();  // its hint is taken at its own width
    EXPECT_EQ(view.width(), 460);
    ASSERT_EQ(view.cards().size(), 3);
    for (const ExcerptText* card : view.cards()) {
        EXPECT_EQ(card->layouts(), 1) << card->plainText().left(20).toStdString();
        EXPECT_EQ(card->height(), card->heightForWidth(card->width()));
    }
    EXPECT_GT(view.cards().first()->height(), 3 * view.cards().last()->height());
}

// An activity's title lays out only what its two lines can show; the disclosure carries the whole title.
TEST(ActivityEntry, TitleIsCappedAndTheWholeDescribesIt)
{
    const QString summary = QString(1000, QLatin1Char('s'));
    ActivityEntry entry(message("a1", "activity", "<summary>" + summary + "</summary> body"));
    EXPECT_EQ(QString(entry.titleLabel()->text()).remove(QChar(0x2068)).remove(QChar(0x2069)),
              summary.left(400) + QChar(0x2026));
    EXPECT_EQ(entry.disclosure()->accessibleName(), summary);
    EXPECT_EQ(entry.disclosure()->toolTip(), OutsideText::block(summary));

    ActivityEntry shortOne(message("a2", "activity", "<summary>Checked</summary>"));
    EXPECT_EQ(shortOne.disclosure()->accessibleName(), "Checked");
    EXPECT_EQ(shortOne.disclosure()->toolTip(), OutsideText::block("Checked"));
}
