/*
 * Checks the page that asks for access to terminals, the real check behind it and the tiles that
 * picture the terminals. The page takes its check as an argument, so most page tests pass
 * FakeAccess, whose static table gives the answers and whose counters tell quiet refreshes from
 * asks. That state outlives a test, so a test that uses it begins with reset(). The tests of the
 * real check point PATH and the XDG variables at a folder of their own, and the tile tests replace
 * the application lookup instead.
 */
#include "onboarding/AppIconView.h"
#include "onboarding/OnboardingButton.h"
#include "onboarding/OnboardingStyle.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/RepliesPage.h"
#include "platform/ApplicationIcons.h"
#include "services/TerminalAccess.h"
#include "support/ManualClock.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using State = TerminalAccess::State;

namespace {

const QString tmux = QString::fromLatin1(TerminalAccess::tmux);
const QString ghostty = QString::fromLatin1(TerminalAccess::ghostty);

// A stand-in check: answers from `states`, counts the calls, and with `delay` set waits that long on
// the clock first.
struct FakeAccess {
    // Static because check() and capture() are handed over as plain functions, with no object to
    // hold the answers and counts.
    static inline QHash<QString, State> states;
    static inline int quiet = 0;
    static inline int asked = 0;
    static inline std::optional<std::chrono::milliseconds> delay;

    // The app is taken by value so that the coroutine owns it across the wait, even when the page
    // that asked is gone.
    static QCoro::Task<State> check(QString app, bool ask)
    {
        // Counted before any wait, so a call that is cut short still shows in the counters.
        ++(ask ? asked : quiet);
        // Without a delay the coroutine does not suspend, and the result is ready when the call
        // returns. Tests that read status() straight after show() rely on this.
        if (delay) {
            co_await platform::sleep(*delay);
        }
        // An app that is missing from the table answers unknown.
        co_return states.value(app, State::unknown);
    }
    // What the page handed to analytics, as "event app=… result=…".
    static inline QStringList captured;
    static void capture(const QString& event, const QJsonObject& properties)
    {
        captured << event + " app=" + properties["app"].toString() + " result=" + properties["result"].toString();
    }

    static void reset(QHash<QString, State> given)
    {
        captured.clear();
        states = std::move(given);
        quiet = 0;
        asked = 0;
        delay.reset();
    }
};

} // namespace

TEST(RepliesPage, eachStateShowsItsControl)
{
    const struct {
        State state;
        QString app;
        QString control;
        bool badge;
    } cases[] = {
        {State::allowed, tmux, "Allowed", true},
        {State::notInstalled, tmux, "Install tmux to reply to agents in your terminal", false},
        {State::notInstalled, ghostty, "Not installed", false},
        {State::notRunning, ghostty, "Open it to allow", false},
        {State::unknown, ghostty, "Not supported on this system", false},
    };
    for (const auto& c : cases) {
        // The table holds the one app under test. The other app's row gets unknown, which these
        // checks do not read.
        FakeAccess::reset({{c.app, c.state}});
        RepliesPage page([] {}, &FakeAccess::check);
        // No check has run before show(), so the row still offers its button. Showing the page
        // runs the quiet refresh, and with a result in hand the button is gone, whatever the
        // state.
        EXPECT_EQ(page.control(c.app), "Allow") << "before the first result";
        ASSERT_NE(page.allowButton(c.app), nullptr);
        page.resize(460, 560);
        page.show();
        EXPECT_EQ(page.status(c.app), c.state);
        EXPECT_EQ(page.control(c.app), c.control);
        EXPECT_EQ(page.allowButton(c.app), nullptr);
        EXPECT_EQ(page.showsBadge(c.app), c.badge);
    }
}

// tmux not installed: its tile in the art takes the placeholder's look, without tmux's green status bar,
// as a missing Ghostty does.
TEST(RepliesPage, aMissingTmuxShowsThePlaceholderTile)
{
    // The status bar's exact colour serves as the probe. Blended edge pixels do not match it, so a
    // single full match is enough to prove that the bar was drawn.
    const QColor green = OnboardingStyle::replies.tmuxStatus.color();
    for (const State state : {State::allowed, State::notInstalled}) {
        FakeAccess::reset({{tmux, state}});
        RepliesPage page([] {}, &FakeAccess::check);
        page.resize(460, 560);
        page.show();
        AppIconView* icon = nullptr;
        for (AppIconView* view : page.findChildren<AppIconView*>()) {
            icon = view->bundleID() == tmux ? view : icon;
        }
        ASSERT_NE(icon, nullptr);
        const QImage drawn = icon->grab().toImage();
        int greenPixels = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                greenPixels += drawn.pixelColor(x, y).rgb() == green.rgb() ? 1 : 0;
            }
        }
        const bool installed = state != State::notInstalled;
        EXPECT_EQ(greenPixels > 0, installed) << TerminalAccess::name(state).toStdString();
        EXPECT_EQ(icon->showsPlaceholder(), !installed);
    }
}

TEST(RepliesPage, allowRecordsEachPressRefreshRecordsNothingAndActivationRefreshes)
{
    FakeAccess::reset({{tmux, State::allowed}, {ghostty, State::unknown}});
    int moves = 0;
    RepliesPage page([&moves] { ++moves; }, &FakeAccess::check, &FakeAccess::capture);
    page.allowButton(ghostty)->click();
    EXPECT_EQ(page.control(ghostty), "Not supported on this system");
    page.allowButton(tmux)->click();
    // The first result took tmux's button away, so the second press goes through ask() directly.
    // With Ghostty's click that makes three asks.
    page.ask(tmux);
    EXPECT_EQ(FakeAccess::asked, 3);
    page.refresh();
    // One refresh checks both apps, so the quiet count rises by two each time: 2 here, 4 after
    // show() and 6 after the application becomes active.
    EXPECT_EQ(FakeAccess::quiet, 2);
    const QStringList presses{"terminal_access app=ghostty result=unknown", "terminal_access app=tmux result=allowed",
                              "terminal_access app=tmux result=allowed"};
    EXPECT_EQ(FakeAccess::captured, presses);

    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(FakeAccess::quiet, 2) << "a page not shown does not refresh";
    page.resize(460, 560);
    page.show();
    EXPECT_EQ(FakeAccess::quiet, 4);
    // Going inactive adds nothing. If it refreshed too, the count below would be 8.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(FakeAccess::quiet, 6);
    EXPECT_EQ(FakeAccess::captured, presses) << "refreshes record nothing";
    QTest::keyClick(&page, Qt::Key_Return);
    EXPECT_EQ(moves, 1);
}

TEST(RepliesPage, aCheckThatOutlivesItsPageStillRecordsAndTouchesNothing)
{
    ManualClock clock;
    RecordedEvents recorded;
    FakeAccess::reset({{tmux, State::allowed}});
    FakeAccess::delay = 1s;
    // No recorder is passed, so the page uses its default one, which RecordedEvents listens to.
    auto page = std::make_unique<RepliesPage>([] {}, &FakeAccess::check);
    page->resize(460, 560);
    page->show();  // a refresh now waits
    page->ask(tmux);
    // At this point the refresh's first check and the ask are both in their one-second wait. The
    // refresh checks its apps one after the other, so it must end here without starting the
    // second, while the ask must still finish and record.
    page.reset();
    // Two seconds are enough for the first check to return after one. Had the refresh gone on, its
    // second check would have been counted and quiet would be 2.
    clock.advance(2s);
    EXPECT_EQ(FakeAccess::quiet, 1) << "the refresh stopped with its page";
    EXPECT_EQ(recorded.events(), QStringList({"terminal_access result=allowed"})) << "through the real recorder";
}

namespace {

// A folder that is the whole PATH, with the real tmux in it when asked.
class TerminalSearch {
public:
    TerminalSearch(bool withTmux, bool ghosttyEntry)
    {
        // Numbering the folders gives each search its own, so a tmux link or a Ghostty entry from
        // an earlier case cannot be found by a later one.
        static int made = 0;
        const QString root = TestEnvironment::path(QStringLiteral("terminals-%1").arg(++made));
        bin = root + QStringLiteral("/bin");
        QDir().mkpath(bin);
        if (withTmux) {
            // A link to the real program, so callers first make sure that /usr/bin/tmux exists.
            // Otherwise the link would point at nothing.
            QFile::link(QStringLiteral("/usr/bin/tmux"), bin + QStringLiteral("/tmux"));
        }
        m_environment.set("PATH", bin);
        const QString data = root + QStringLiteral("/data");
        QDir().mkpath(data + QStringLiteral("/applications"));
        if (ghosttyEntry) {
            TestEnvironment::writeFile(data + QStringLiteral("/applications/com.mitchellh.ghostty.desktop"),
                                       "[Desktop Entry]\nType=Application\nName=Ghostty\nExec=ghostty\nIcon=com.mitchellh.ghostty\n");
        }
        // Both variables are replaced, which keeps the machine's own desktop entries out of the
        // search. The home folder is named but not created, so it holds no entries.
        m_environment.set("XDG_DATA_DIRS", data);
        m_environment.set("XDG_DATA_HOME", root + QStringLiteral("/home"));
    }

    QString bin;

private:
    ScopedEnvironment m_environment;
};

} // namespace

TEST(TerminalAccess, findsTmuxOnThePathAndGhosttyByItsEntryAndNeverAsks)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/tmux"))) {
        GTEST_SKIP() << "tmux is not installed";
    }
    // A Ghostty that is found gives unknown rather than allowed, since there is no way to send it
    // replies here. The inner loop runs with ask off and on and expects the same state, so asking
    // changes nothing on this system.
    const struct {
        bool tmux;
        bool ghostty;
        State tmuxState;
        State ghosttyState;
    } cases[] = {
        {true, true, State::allowed, State::unknown},
        {false, false, State::notInstalled, State::notInstalled},
    };
    for (const auto& c : cases) {
        TerminalSearch search(c.tmux, c.ghostty);
        for (bool ask : {false, true}) {
            EXPECT_EQ(TerminalAccess::checkNow(tmux, ask), c.tmuxState);
            EXPECT_EQ(TerminalAccess::checkNow(ghostty, ask), c.ghosttyState);
        }
    }
    // Ghostty's program alone counts as found too.
    TerminalSearch search(false, false);
    TestEnvironment::writeFile(search.bin + QStringLiteral("/ghostty"), "#!/bin/sh\n");
    // The execute permission is what makes the written file count as a program on the PATH. The
    // desktop entry is absent in this search, so the file alone has to be enough.
    QFile::setPermissions(search.bin + QStringLiteral("/ghostty"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(TerminalAccess::checkNow(ghostty, false), State::unknown);
}

TEST(RepliesPage, theRealCheckShowsLinuxWords)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/tmux"))) {
        GTEST_SKIP() << "tmux is not installed";
    }
    const struct {
        bool tmux;
        QString tmuxControl;
        QString ghosttyControl;
    } cases[] = {
        {true, "Allowed", "Not supported on this system"},
        {false, "Install tmux to reply to agents in your terminal", "Not supported on this system"},
    };
    for (const auto& c : cases) {
        TerminalSearch search(c.tmux, true);
        // No check is passed, so the page falls back on the real one, which reads the PATH and the
        // entries set up by the search above.
        RepliesPage page([] {});
        page.resize(460, 560);
        page.show();
        // The real check answers through the event loop, so the test has to wait. It waits for
        // Ghostty alone and relies on tmux's result being in by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.status(ghostty).has_value(); }));
        EXPECT_EQ(page.control(tmux), c.tmuxControl);
        EXPECT_EQ(page.control(ghostty), c.ghosttyControl);
        EXPECT_EQ(page.subtitle(),
                  "To send your replies and Stop to agents running in tmux, Skelbrune types into their panes.")
            << "Ghostty keeps its row but is no way to reach agents here";
    }
}

namespace {

// Applications that can be installed while the page is open; counts the entries read.
struct CountingIcons final : platform::ApplicationIcons {
    bool installed = false;
    // Mutable because applicationPath() is const in the interface yet has to count its calls.
    mutable int lookups = 0;
    std::optional<QString> applicationPath(const QString& identifier) const override
    {
        ++lookups;
        return installed ? std::optional<QString>(identifier + ".desktop") : std::nullopt;
    }
    QIcon icon(const QString&) const override
    {
        // A plain red square, so a single pixel of the drawn tile shows whether this icon was
        // used.
        QPixmap square(8, 8);
        square.fill(Qt::red);
        return QIcon(square);
    }
};

} // namespace

// The tour's sky repaints many times a second: an icon must not send the view to the disk on each paint,
// yet a terminal installed meanwhile shows up once the page learns something new about it.
TEST(RepliesPage, anIconIsReadOnceAndAgainOnlyWhenAsked)
{
    CountingIcons icons;
    AppIconView view(ghostty, 64, icons);
    EXPECT_FALSE(view.hasIcon());
    // The count after construction is the baseline. The test does not fix how many lookups
    // construction takes, just that five paints add none.
    const int made = icons.lookups;
    for (int frame = 0; frame < 5; ++frame) {
        (void)view.grab();
    }
    EXPECT_EQ(icons.lookups, made) << "painting read the desktop entries";
    icons.installed = true;
    // Installing alone changes nothing in the view. It learns of the new icon when reload() looks
    // the application up again.
    view.reload();
    EXPECT_TRUE(view.hasIcon());
    const QImage shown = view.grab().toImage();
    // The centre is worked out from the image and not from the 64 points of the view, because a
    // grab is larger on a screen with a higher pixel ratio.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
}

// Neither tile is a blank square: tmux, which has no desktop icon, is drawn as a terminal split into panes
// over its green status bar; an application that is not installed shows a terminal symbol on its faint tile.
TEST(RepliesPage, tilesWithoutADesktopIconAreNotBlank)
{
    CountingIcons none;
    AppIconView tmuxTile(tmux, 64, none);
    AppIconView absent(ghostty, 64, none);
    ASSERT_FALSE(tmuxTile.hasIcon());
    ASSERT_FALSE(absent.hasIcon());
    // As they stand on the dark card.
    const auto onDark = [](QWidget& tile) {
        QImage image(tile.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        // DrawChildren leaves out the window background, so the faint, see-through parts of a tile
        // blend with the black below it. The image has one pixel per point, so the coordinates
        // further down are points in a tile of 64 by 64.
        tile.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage tmuxImage = onDark(tmuxTile);
    const QColor status = tmuxImage.pixelColor(32, 60);
    EXPECT_GT(status.green(), 2 * status.red()) << "the green status bar";
    EXPECT_LT(tmuxImage.pixelColor(20, 40).lightness(), 60) << "on a dark terminal";
    const auto lightest = [](const QImage& image, const QRect& area) {
        int most = 0;
        // QRect's bottom() and right() are the last row and column inside the area, hence the <=.
        // QRect(20, 20, 24, 24) covers 20 to 43 both ways.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                most = std::max(most, image.pixelColor(x, y).lightness());
            }
        }
        return most;
    };
    const QImage absentImage = onDark(absent);
    // Compares the middle of the tile with a patch near its left edge, so the test does not depend
    // on the tile's own shade. If the patch is at 25, something in the middle must be lighter than
    // 55.
    EXPECT_GT(lightest(absentImage, QRect(20, 20, 24, 24)), lightest(absentImage, QRect(4, 30, 6, 4)) + 30)
        << "a symbol on the tile";
}

// Nothing on this system asks for consent before a reply: the note must not promise a question.
TEST(RepliesPage, theNoteSaysWhatHappensHere)
{
    // With an empty table both apps would answer unknown, and the page is not shown either, so the
    // note must be right from construction on.
    FakeAccess::reset({});
    RepliesPage page([] {}, &FakeAccess::check);
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        texts << label->text();
    }
    // value(0) gives an empty string when no label matches, so a missing note fails the comparison
    // below instead of reading past the list.
    const QString note = texts.filter("Not using these?").value(0);
    EXPECT_EQ(note, "Not using these? Skip it. Nothing asks for permission here: replies reach agents in tmux panes.");
}
