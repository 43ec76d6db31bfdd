#include "conversation/ConversationTheme.h"
#include "conversation/HerdrOutputView.h"
#include "conversation/TerminalControlsPad.h"
#include "conversation/WindowSectionKit.h"
#include "platform/OutsideText.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "local_agents/AgentSends.h"
#include "support/HubSources.h"
#include "ui/DisclosureHeader.h"
#include "ui/OverlayTextButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace WindowSectionKit;

namespace {

QStringList keysOf(const QString& key) { return {"agent", "send-keys", "p1", key}; }
QStringList textOf(const QString& text) { return {"pane", "send-text", "p1", "--", text}; }

QJsonObject answering(const QStringList& texts)
{
    QJsonObject scenario;
    for (const auto& row : TerminalControlsPad::keyRows()) {
        for (const auto& key : row) {
            scenario.insert((QStringList{"--session", "default"} + keysOf(key.name)).join(' '), ok());
        }
    }
    for (const QString& text : texts) {
        scenario.insert((QStringList{"--session", "default"} + textOf(text)).join(' '), ok());
    }
    return scenario;
}

bool allEnabled(const QList<OverlayTextButton*>& buttons, bool enabled)
{
    return std::all_of(buttons.begin(), buttons.end(), [&](const auto* button) { return button->isEnabled() == enabled; });
}

} // namespace

TEST(TerminalControlsPad, EachKeyAndTypedTextReachThePaneOnce)
{
    Connected w(answering({" ", "yes please", "-2"}));
    TerminalControlsPad pad(*w.panel, &w.host);
    EXPECT_EQ(copiedText(*pad.excerpt()), "Allow edit?\n❯ 1. Yes\n  2. No");

    const QStringList names{"up", "down", "enter", "esc", "left", "right", "tab", "space", "backspace", "ctrl+c"};
    ASSERT_EQ(pad.keyButtons().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        ASSERT_TRUE(allEnabled(pad.keyButtons(), true));
        QTest::mouseClick(pad.keyButtons()[i], Qt::LeftButton);
        endTurn();
        // In flight: the whole pad waits, the field still takes typing.
        EXPECT_TRUE(allEnabled(pad.keyButtons(), false));
        EXPECT_TRUE(pad.field()->isEnabled());
        ASSERT_TRUE(w.idle());
        EXPECT_EQ(w.hub.sendStatus().value(w.agent.id()).toStdString(), "Input sent.");
        EXPECT_EQ(w.calls(keysOf(names[i])), 1);
    }

    // "Type" waits for text; one blank is text, sent as it is and kept.
    EXPECT_FALSE(pad.typeButton()->isEnabled());
    QTest::keyClick(pad.field(), Qt::Key_Space);
    EXPECT_EQ(w.panel->state().terminalText, " ");
    ASSERT_TRUE(pad.typeButton()->isEnabled());
    QTest::mouseClick(pad.typeButton(), Qt::LeftButton);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.calls(textOf(" ")), 1);
    EXPECT_EQ(pad.field()->text(), " ");

    // Return in the field sends nothing; only "Type" does.
    pad.field()->clear();
    QTest::keyClicks(pad.field(), "yes please");
    const qsizetype before = w.herdr.fake.calls().size();
    QTest::keyClick(pad.field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(w.herdr.fake.calls().size(), before);
    QTest::mouseClick(pad.typeButton(), Qt::LeftButton);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.calls(textOf("yes please")), 1);
    EXPECT_EQ(w.panel->state().terminalText, "yes please");

    // Text that begins with "-" is the text, not an option of Herdr's parser.
    pad.field()->clear();
    QTest::keyClicks(pad.field(), "-2");
    QTest::mouseClick(pad.typeButton(), Qt::LeftButton);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.hub.sendStatus().value(w.agent.id()).toStdString(), "Input sent.");
    EXPECT_EQ(w.calls(textOf("-2")), 1);
}

// In the window, the line that answers a key never moves the keys under the pointer, and "Input sent."
// goes after a moment; a failure stays.
TEST(TerminalControlsPad, InTheWindowTheKeysStayPutAndInputSentGoes)
{
    Connected w(answering({}));
    HerdrOutputView view(w.hub, [] {}, [](bool) {});
    view.panel().update([](auto& state) { state.raw = true; });
    view.resize(view.sizeHint());
    view.show();
    settle();
    auto* pad = view.findChild<TerminalControlsPad*>();
    auto* status = view.findChild<QLabel*>("sendStatus");
    ASSERT_TRUE(pad && status && pad->isVisibleTo(&view));
    const auto keysAt = [&] {
        QList<QRect> at;
        for (const OverlayTextButton* key : pad->keyButtons()) {
            at << QRect(key->mapTo(&view, QPoint()), key->size());
        }
        return at;
    };
    const QList<QRect> keys = keysAt();
    EXPECT_FALSE(status->isVisibleTo(&view));

    QTest::mouseClick(pad->keyButtons()[1], Qt::LeftButton);  // "↓"
    ASSERT_TRUE(w.idle());
    settle();
    ASSERT_EQ(w.hub.sendStatus().value(w.agent.id()), "Input sent.");
    EXPECT_TRUE(status->isVisibleTo(&view));
    EXPECT_TRUE(status->text().contains("Input sent.")) << status->text().toStdString();
    EXPECT_EQ(keysAt(), keys) << "the keys stay where the pointer left them";

    w.clock.advance(AgentSends::passingShown);
    settle();
    EXPECT_EQ(w.hub.sendStatus().value(w.agent.id()), "");
    EXPECT_FALSE(status->isVisibleTo(&view));
    EXPECT_EQ(keysAt(), keys);

    const QString failure = "The terminal changed. Review the current options and try again.";
    w.hub.sends().setStatus(w.agent.id(), failure);
    settle();
    w.clock.advance(2 * AgentSends::passingShown);
    settle();
    EXPECT_EQ(w.hub.sendStatus().value(w.agent.id()), failure);
    EXPECT_TRUE(status->isVisibleTo(&view));
    EXPECT_EQ(keysAt(), keys);
}

TEST(TerminalControlsPad, DisconnectedEverythingButTheFieldWaits)
{
    Window w;
    const HerdrAgent pane = AgentRows::pane("default", "p1", "claude", std::nullopt, QStringLiteral("tp1"));
    HubSources::setAgents(w.hub, {pane});
    w.select(pane);
    w.panel->update([](ConversationPanel::ViewState& state) { state.terminalText = "x"; });
    TerminalControlsPad pad(*w.panel, &w.host);
    EXPECT_TRUE(allEnabled(pad.keyButtons(), false));
    EXPECT_FALSE(pad.typeButton()->isEnabled());
    EXPECT_EQ(pad.field()->text(), "x");
    EXPECT_TRUE(pad.field()->isEnabled());
}

namespace {

// Pane p1 selected on a hub that is not connected: its screen is what the test shows.
struct PaneShown : Window {
    PaneShown()
    {
        const HerdrAgent pane = AgentRows::pane("default", "p1", "claude", std::nullopt, QStringLiteral("tp1"));
        HubSources::setAgents(hub, {pane});
        select(pane);
    }
    void show(const QString& screen)
    {
        HubSources::showScreen(hub, screen);
        endTurn();
    }
};

} // namespace

// A pane can show megabytes on one line: the excerpt holds the screen's last 16 KB in whole lines, under a
// line that says how much came before. That line is the window's: copying the excerpt leaves it out.
TEST(TerminalControlsPad, ExcerptHoldsTheEndOfALongScreen)
{
    const QString line(300 * 1024, QLatin1Char('y'));
    const QString wideScreen = QStringList(200, QString(80, QLatin1Char('w'))).join(QLatin1Char('\n'));
    const struct {
        QString screen;
        QString earlier;
        QString rows;
    } cases[] = {
        {line, "… (284 KB earlier)", line.right(16 * 1024)},
        {line + "\nAllow edit?\n❯ 1. Yes", "… (301 KB earlier)", "Allow edit?\n❯ 1. Yes"},
        {"Allow edit?\n❯ 1. Yes", "", "Allow edit?\n❯ 1. Yes"},
        {wideScreen, "", wideScreen},
    };
    PaneShown w;
    TerminalControlsPad pad(*w.panel, &w.host);
    for (const auto& c : cases) {
        w.show(c.screen);
        const QString shown = pad.excerpt()->toPlainText();
        EXPECT_TRUE(shown == (c.earlier.isEmpty() ? c.rows : c.earlier + "\n" + c.rows))
            << shown.left(40).toStdString() << " … " << shown.right(20).toStdString();
        const QString copied = copiedText(*pad.excerpt());
        EXPECT_EQ(copied.size(), c.rows.size());
        EXPECT_TRUE(copied == c.rows) << copied.left(40).toStdString() << " … " << copied.right(20).toStdString();
    }
}

// While hidden the pad leaves its excerpt as it was, however often the screen changes; shown again it
// catches up, in a window on screen or not yet shown.
TEST(TerminalControlsPad, HiddenItWaitsAndShownItCatchesUp)
{
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "window on screen" : "window not shown");
        PaneShown w;
        w.show("first screen");
        TerminalControlsPad pad(*w.panel, &w.host);
        w.host.setVisible(onScreen);
        ASSERT_EQ(copiedText(*pad.excerpt()), "first screen");
        pad.hide();
        w.show("second screen");
        w.show("third screen");
        EXPECT_EQ(pad.excerpt()->toPlainText(), "first screen");
        pad.show();
        EXPECT_EQ(copiedText(*pad.excerpt()), "third screen");
        w.show("fourth screen");
        EXPECT_EQ(copiedText(*pad.excerpt()), "fourth screen");
    }
}

TEST(Gallery, TerminalControlsPadEnabledAndDisabled)
{
    for (const bool connected : {true, false}) {
        std::unique_ptr<Window> w = connected ? std::make_unique<Connected>() : std::make_unique<Window>();
        if (!connected) {
            const HerdrAgent pane = AgentRows::pane("default", "p1", "claude", std::nullopt, QStringLiteral("tp1"));
            HubSources::setAgents(w->hub, {pane});
            w->select(pane);
        }
        w->panel->update([](ConversationPanel::ViewState& state) { state.terminalText = "focus on the parser"; });
        TerminalControlsPad pad(*w->panel);
        pad.setFixedWidth(482);
        pad.adjustSize();
        EXPECT_EQ(allEnabled(pad.keyButtons(), connected), true);
        (void)Gallery::renderBoth(pad, connected ? "terminal-controls-pad" : "terminal-controls-pad-disabled");
    }
}

// The prompt a screen asks, as the excerpt keeps it in view: from the question above the selected option (or
// an empty input line) down to that row, in a box or bare, after Claude Code's "❯", Codex's "›" or a plain ">";
// only where nothing but its options, their descriptions and a line of hints stands below it.
TEST(TerminalControlsPad, ThePromptRunsFromItsQuestionToTheOptionSelected)
{
    const struct {
        const char* name;
        QStringList rows;
        QPair<int, int> prompt;
    } cases[] = {
        {"in a box", {"╭────╮", "│ Bash command │", "│ Do you want to proceed? │", "│ ❯ 1. Yes │", "│   2. No │", "╰────╯"}, {2, 3}},
        {"options between", {"Which one?", "  1. Alpha", "❯ 2. Beta", "  3. Gamma"}, {0, 2}},
        {"codex", {"Allow command?", "", "› 1. Yes, proceed", "  2. No"}, {0, 2}},
        {"plain", {"Continue?", "> yes", "  no"}, {0, 1}},
        {"the last selected", {"First?", "❯ 1. Yes", "Second?", "❯ 1. Yes", "  2. No"}, {2, 3}},
        {"question and option on a row", {"Working…", "❯ Allow Bash(make)? (y/n)"}, {1, 1}},
        {"no question above", {"Pick a model", "❯ 1. Opus", "  2. Sonnet"}, {1, 1}},
        {"no option", {"$ make", "built", "$"}, {2, 2}},
        {"a mark inside a row is no option", {"a ❯ b?", "c > d"}, {1, 1}},
        {"a sent prompt above newer output", {"❯ fix the build", "● Building", "  ⎿ make: ok", "✻ Working…"}, {3, 3}},
        {"a sent prompt above its tool's output", {"❯ fix the build", "  ⎿ step 1", "  ⎿ step 2", "✻ Working…"}, {3, 3}},
        {"an empty input line under a question", {"Which file?", "───", "❯\u00a0", "───", "  ? for shortcuts"}, {0, 2}},
        {"a sent prompt above an empty input line", {"❯ fix the build", "● done", "───", "❯ ", "───", "  ⏵⏵ auto"}, {3, 3}},
        {"options with descriptions and a hint",
         {"Which one?", "❯ 1. Alpha", "     the first", "  2. Beta", "     the second", "", " esc to cancel"}, {0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalControlsPad::prompt(c.rows), c.prompt) << c.name;
    }
}

// A screen's news is at its end: opened, the pad's excerpt shows the last line of a long screen, with the
// window showing it from the start and when the pad opens later.
TEST(TerminalControlsPad, TheExcerptOpensAtItsBottom)
{
    QStringList lines;
    for (int n = 1; n <= 60; ++n) {
        lines << QStringLiteral("line %1").arg(n);
    }
    lines << QStringLiteral("❯ 1. Yes");
    const QString screen = lines.join(QLatin1Char('\n'));
    for (const bool openAtFirst : {true, false}) {
        SCOPED_TRACE(openAtFirst ? "open as the window shows" : "opened later");
        Connected w({}, screen);
        HerdrOutputView view(w.hub, [] {}, [](bool) {});
        view.panel().update([&](auto& state) { state.raw = openAtFirst; });
        view.resize(view.sizeHint());
        view.show();
        settle();
        if (!openAtFirst) {
            view.panel().update([](auto& state) { state.raw = true; });
            settle();
        }
        auto* pad = view.findChild<TerminalControlsPad*>();
        ASSERT_TRUE(pad && pad->isVisibleTo(&view));
        QPlainTextEdit& excerpt = *pad->excerpt();
        const QScrollBar& bar = *excerpt.verticalScrollBar();
        EXPECT_GT(bar.maximum(), 0);
        EXPECT_EQ(bar.value(), bar.maximum());
        const QPoint bottom(4, excerpt.viewport()->height() - excerpt.fontMetrics().height() / 2);
        EXPECT_EQ(excerpt.cursorForPosition(bottom).block().text(), "❯ 1. Yes");
    }
}

// A click on "Terminal controls" folds or opens the pad and leaves the keyboard in the draft: the letters
// and the Space typed next are the draft's, and fold nothing. Tab reaches the title, and rings it.
TEST(TerminalControlsPad, ItsTitleTakesTheKeyboardOnlyFromTab)
{
    Connected w;
    HerdrOutputView view(w.hub, [] {}, [](bool) {});
    view.panel().update([](auto& state) { state.raw = true; });
    view.resize(view.sizeHint());
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    settle();
    auto* pad = view.findChild<TerminalControlsPad*>();
    ASSERT_TRUE(pad && pad->isVisibleTo(&view));
    DisclosureHeader& title = pad->disclosure();
    view.focusComposer();
    QWidget* draft = QApplication::focusWidget();
    ASSERT_TRUE(qobject_cast<QPlainTextEdit*>(draft));

    QTest::mouseClick(&title, Qt::LeftButton);
    EXPECT_TRUE(pad->isFolded());
    EXPECT_EQ(QApplication::focusWidget(), draft);
    QTest::keyClicks(QApplication::focusWidget(), "go on");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(draft)->toPlainText(), "go on");
    EXPECT_TRUE(pad->isFolded());

    const QImage unringed = title.grab().toImage();
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != &title; ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), &title) << "Tab never reaches the title";
    EXPECT_NE(title.grab().toImage(), unringed) << "no ring";
    QTest::keyClick(&title, Qt::Key_Space);
    EXPECT_FALSE(pad->isFolded()) << "Space on the ringed title opens the pad";
}

// Claude Code marks every tool result with "⎿" (U+23BF) and lists with "❯": the excerpt draws each from a font
// that has it, with the tests' fonts (those scripts/setup installs), not the missing-glyph box of its own face.
TEST(TerminalControlsPad, TheExcerptDrawsClaudeCodesMarksWithRealGlyphs)
{
    const struct {
        const char* name;
        char32_t mark;
    } marks[] = {{"tool result", U'\u23BF'}, {"choice", U'\u276F'}, {"bullet", U'\u25CF'}};
    PaneShown w;
    TerminalControlsPad pad(*w.panel, &w.host);
    for (const auto& each : marks) {
        SCOPED_TRACE(each.name);
        const QString mark = QString::fromUcs4(&each.mark, 1);
        w.show(mark + QStringLiteral("  Read 12 lines"));
        const QTextBlock row = pad.excerpt()->document()->firstBlock();
        ASSERT_TRUE(row.text().startsWith(mark)) << row.text().toStdString();
        const QList<QGlyphRun> runs = row.layout()->glyphRuns(0, int(mark.size()));
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            EXPECT_TRUE(run.rawFont().supportsCharacter(uint(each.mark))) << run.rawFont().familyName().toStdString();
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_NE(glyph, 0u) << "the missing glyph, from " << run.rawFont().familyName().toStdString();
            }
        }
    }
}

TEST(Gallery, TerminalControlsPadWithClaudeCodesMarks)
{
    PaneShown w;
    w.show(QStringLiteral("● Read(src/main.cpp)\n  ⎿  Read 12 lines\n❯ 1. Yes\n  2. No"));
    TerminalControlsPad pad(*w.panel);
    pad.setFixedWidth(482);
    pad.adjustSize();
    (void)Gallery::renderBoth(pad, "terminal-controls-pad-claude-marks");
}
