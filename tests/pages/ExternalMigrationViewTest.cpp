/*
 * Tests the sheet that resumes an outside agent's conversation in Herdr, from prefilled fields and
 * file pickers through the Resume button to success or a failure sentence. A move stays pending
 * until a test advances the ManualClock, because the hub's scan for outside agents sleeps on it.
 * MigrationWorld holds the hub, clock and fake Herdr program that the sheet works with, and its
 * list of outside agents decides whether the source still counts as running. The end of a move is
 * seen through the moveFinished signal.
 */
#include "pages/ExternalMigrationView.h"

#include "hub/HerdrClient.h"
#include "pages/PagesTheme.h"
#include "platform/FileChooser.h"
#include "platform/OutsideText.h"
#include "support/AgentRows.h"
#include "support/ManualClock.h"
#include "support/SentenceCap.h"

#include "support/HerdrTestKit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace HerdrTestKit;
using namespace std::chrono_literals;

namespace {

const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Answers each request with the next path, or cancels when none is left; records what was asked for.
class ScriptedChooser final : public platform::FileChooser {
public:
    QStringList answers;
    QList<Pick> asked;
    // Runs to its end without suspending, so a test can read the field straight after the click.
    // The request is recorded before the answer is taken, so a cancelled pick is recorded too.
    QCoro::Task<std::optional<QString>> chooseFile(Request request) override
    {
        asked.append(request.pick);
        std::optional<QString> answer;
        if (!answers.isEmpty()) {
            answer = answers.takeFirst();
        }
        co_return answer;
    }
};

// A hub whose outside-agent scan waits for the manual clock, so a move can be seen while it runs.
class MigrationWorld {
public:
    // The folder has to exist, or the move is refused at once with "Choose an existing project
    // folder."
    MigrationWorld() { QDir().mkpath(project); }

    HerdrClient::Services services()
    {
        HerdrClient::Services services;
        services.scanExternal = [this]() -> QCoro::Task<Result<QList<HerdrAgent>>> {
            co_await platform::sleep(1s);
            // Copied after the sleep, so the scan reports what the list holds when the second has
            // passed, not when the scan began.
            QList<HerdrAgent> listed = outside;
            co_return listed;
        };
        return services;
    }

    QString project = TestEnvironment::path("projects/api");
    QList<HerdrAgent> outside;
    ManualClock clock;
    HerdrOnPath herdr;
    // Declared last, so it is built after the clock and the fake Herdr and destroyed before them.
    // services() runs during this initialisation but only captures this; it reads none of the
    // world's members yet.
    HerdrClient hub{services()};
};

// Fills the sheet with a stopped conversation in the world's project, presses Resume and lets the move run
// to its end: its own scan and the creation's conflict check each wait on the clock.
void moveToTheEnd(MigrationWorld& w, ExternalMigrationView& sheet, QSignalSpy& finished)
{
    sheet.conversationField()->setText(uuid);
    sheet.projectField()->setText(w.project);
    sheet.stoppedToggle()->setChecked(true);
    sheet.resumeButton()->click();
    for (int i = 0; i < 2 && finished.isEmpty(); ++i) {
        // Advancing before a sleep is registered would leave that sleep waiting for a later step,
        // so something must be pending first. A move that ends early satisfies the wait as well.
        ASSERT_TRUE(waitUntil([&] { return w.clock.pendingCount() > 0 || !finished.isEmpty(); }));
        w.clock.advance(1s);
    }
    // A failed ASSERT leaves this helper alone, not the test that called it, which is why callers
    // look at HasFatalFailure().
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
}

} // namespace

// The id is taken from the end of the transcript's file name and lower-cased; an agent without
// such a path leaves the field empty. A context of "unavailable" is not a folder, so the project
// field stays empty too.
TEST(MigrationSheet, PrefillsFromTheAgent)
{
    MigrationWorld w;
    HerdrAgent linked = AgentRows::outside(42, "claude", "/home/me/.codex/sessions/rollout-2026-12-14T09-00-00-" +
                                                            uuid.toUpper() + ".jsonl");
    linked.context = "/work/api";
    HerdrAgent bare = AgentRows::outside(43, "claude");
    bare.context = "unavailable";
    ExternalMigrationView known(w.hub, linked, [] {});
    EXPECT_EQ(known.conversationField()->text(), uuid);
    EXPECT_EQ(known.projectField()->text(), "/work/api");
    EXPECT_EQ(known.resumeButton()->text(), "Resume in Herdr");
    ExternalMigrationView unknown(w.hub, bare, [] {});
    EXPECT_TRUE(unknown.conversationField()->text().isEmpty());
    EXPECT_TRUE(unknown.projectField()->text().isEmpty());
    EXPECT_EQ(unknown.width(), 400);
}

// Surrounding white space and letter case in the id are forgiven, its shape is not: one digit too
// many, or a "_" for the first hyphen at index 8, keeps Resume disabled. The project need only be
// absolute at this point; "/nowhere/at/all" passes here, and its existence is checked on the
// press.
TEST(MigrationSheet, ResumeNeedsTheToggleAUuidAndAnAbsoluteProject)
{
    MigrationWorld w;
    ExternalMigrationView sheet(w.hub, AgentRows::outside(42, "claude"), [] {});
    const struct {
        QString conversation;
        bool stopped;
        QString project;
        bool enabled;
    } cases[] = {
        {" " + uuid + "\n", true, "/work", true},
        {" " + uuid.toUpper() + "\n", true, "/nowhere/at/all", true},
        {uuid, false, "/work", false},
        {uuid, true, "work", false},
        {uuid, true, "", false},
        {uuid + "0", true, "/work", false},
        {"conversation-7", true, "/work", false},
        {QString(uuid).replace(8, 1, "_"), true, "/work", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conversation.toStdString() + " " + c.project.toStdString());
        sheet.conversationField()->setText(c.conversation);
        sheet.projectField()->setText(c.project);
        sheet.stoppedToggle()->setChecked(c.stopped);
        EXPECT_EQ(sheet.resumeButton()->isEnabled(), c.enabled);
    }
}

// While the move runs the sheet says so and keeps Cancel disabled; a failure comes back as its sentence.
TEST(MigrationSheet, BusyWhileMovingThenTheFailureInOrange)
{
    MigrationWorld w;
    const HerdrAgent source = AgentRows::outside(42, "claude");
    w.outside = {source};
    int closed = 0;
    ExternalMigrationView sheet(w.hub, source, [&] { ++closed; });
    QSignalSpy finished(&sheet, &ExternalMigrationView::moveFinished);
    sheet.conversationField()->setText(" " + uuid.toUpper() + "\n");
    sheet.projectField()->setText(TestEnvironment::path("missing"));
    sheet.stoppedToggle()->setChecked(true);
    sheet.resumeButton()->click();
    // Already finished with no clock step: a missing folder is refused before the scan sleeps.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(sheet.error(), "Choose an existing project folder.");
    EXPECT_FALSE(sheet.errorLabel()->isHidden());
    EXPECT_EQ(sheet.errorLabel()->palette().color(QPalette::WindowText), PagesTheme::page.orange.color());
    EXPECT_EQ(sheet.errorLabel()->text(), OutsideText::block("Choose an existing project folder."));

    sheet.projectField()->setText(w.project);
    sheet.resumeButton()->click();
    EXPECT_TRUE(sheet.busy());
    EXPECT_FALSE(sheet.error().has_value()) << "a new attempt clears the old sentence";
    EXPECT_EQ(sheet.resumeButton()->text(), "Connecting\u2026");
    EXPECT_FALSE(sheet.resumeButton()->isEnabled());
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_TRUE(sheet.conversationField()->isEnabled());
    // Lets the scan finish. It lists the source, put in w.outside above, so the move stops with
    // the sentence about the running terminal.
    w.clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(sheet.busy());
    EXPECT_EQ(sheet.error(), "The original terminal is still running. Stop that agent yourself before resuming here.");
    EXPECT_EQ(sheet.resumeButton()->text(), "Resume in Herdr");
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    EXPECT_EQ(sheet.projectField()->text(), w.project) << "the fields stay as they were";
    EXPECT_EQ(closed, 0);
}

TEST(MigrationSheet, SuccessSelectsTheNewAgentAndCloses)
{
    MigrationWorld w;
    const HerdrAgent source = AgentRows::outside(42, "claude");
    // w.outside stays empty, so the scan does not find the source and the move goes on. The fake
    // then answers the listings, the status and the workspace creation, whose pane p9 is the one
    // the hub must select; "*" takes the remaining commands.
    w.herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"--session default agent list", reply(agentList({"p9"}))},
        {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
        {"--session default workspace create --cwd " + w.project + " --label outside 42 --no-focus",
         reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"pane_id", "p9"}}}}}})},
        {"*", reply({{"result", QJsonObject{}}})},
    });
    int closed = 0;
    ExternalMigrationView sheet(w.hub, source, [&] { ++closed; });
    QSignalSpy finished(&sheet, &ExternalMigrationView::moveFinished);
    moveToTheEnd(w, sheet, finished);
    if (HasFatalFailure()) {
        return;
    }
    // The streamed text is evaluated only when the check fails, so the empty optional isn't read
    // on success.
    ASSERT_FALSE(sheet.error().has_value()) << sheet.error()->toStdString();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(w.hub.selectedID().has_value());
    EXPECT_TRUE(w.hub.selectedID()->contains("p9"));
    EXPECT_TRUE(w.hub.seenAt().contains(*w.hub.selectedID())) << "marked seen";
}

TEST(MigrationSheet, PickersFillTheFields)
{
    MigrationWorld w;
    ExternalMigrationView sheet(w.hub, AgentRows::outside(42, "claude"), [] {});
    auto chooser = std::make_shared<ScriptedChooser>();
    sheet.setChooser(chooser);
    // Two answers for three clicks: the third finds the list empty and gets the cancelled reply.
    chooser->answers = {"/home/me/.claude/projects/x/" + uuid.toUpper() + ".jsonl", "/home/me/notes.txt"};
    sheet.transcriptButton()->click();
    EXPECT_EQ(sheet.conversationField()->text(), uuid);
    sheet.transcriptButton()->click();
    EXPECT_EQ(sheet.conversationField()->text(), uuid) << "a file that names no conversation changes nothing";
    sheet.transcriptButton()->click();  // cancelled
    EXPECT_EQ(sheet.conversationField()->text(), uuid);
    chooser->answers = {"/work/api"};
    sheet.projectButton()->click();
    EXPECT_EQ(sheet.projectField()->text(), "/work/api");
    sheet.projectButton()->click();  // cancelled
    EXPECT_EQ(sheet.projectField()->text(), "/work/api");
    using Pick = platform::FileChooser::Pick;
    EXPECT_EQ(chooser->asked, (QList<Pick>{Pick::file, Pick::file, Pick::file, Pick::folder, Pick::folder}));
}

// Herdr's refusal, however long and however many lines, shows only its start under the fields; many lines
// make the sheet no taller than a few.
TEST(MigrationSheet, ALongFailureShowsItsStart)
{
    for (const QString& error : {SentenceCap::longWords(), SentenceCap::manyLines()}) {
        MigrationWorld w;
        const HerdrAgent source = AgentRows::outside(42, "claude");
        // Listing and status succeed, so the error comes from the first command after them that
        // only "*" matches.
        w.herdr.fake.setScenario({
            {"session list --json", reply(sessionList({{"default", ""}}))},
            {"--session default agent list", reply(agentList({}))},
            {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
            {"*", QJsonObject{{"error", error}}},
        });
        ExternalMigrationView sheet(w.hub, source, [] {});
        const int shortHeight = sheet.height();
        QSignalSpy finished(&sheet, &ExternalMigrationView::moveFinished);
        moveToTheEnd(w, sheet, finished);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(sheet.error().has_value());
        ASSERT_TRUE(sheet.error()->contains(error.left(40))) << sheet.error()->left(200).toStdString();
        SentenceCap::expectStartShown(*sheet.errorLabel(), error, "migration");
        // An error with few line breaks skips this check; the bound is the sentence's lines plus
        // one, in the label's own font.
        if (error.count(QLatin1Char('\n')) > TextLabel::sentenceLines) {
            const int lineHeight = QFontMetrics(sheet.errorLabel()->font()).lineSpacing();
            EXPECT_LE(sheet.height() - shortHeight, (TextLabel::sentenceLines + 1) * lineHeight);
        }
    }
}
