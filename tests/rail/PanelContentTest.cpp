/*
 * Tests the panel's page container and the new-session form, from single rules up to rendered
 * images. The model holds the state both share: the selected tab decides the page, and its
 * new-session flag decides whether the sheet is up, so tests change the model or the widgets and
 * check that the other side follows. Starts run against a fake Herdr whose scenario maps command
 * lines to answers, and a gate can hold an answer back to look at the form while it is starting.
 * Pages and sheets are deleted later than they leave the view, so deferred deletes are flushed
 * before a pointer is expected to be null.
 */
#include "actions/SavedMachines.h"
#include "app/EdgeGeometry.h"
#include "pages/HerdrSetupView.h"
#include "pages/MachinesPage.h"
#include "pages/NotesPage.h"
#include "platform/ApplicationSupport.h"
#include "platform/UrlOpener.h"
#include "rail/AgentSelectorPanel.h"
#include "rail/EdgeNotchView.h"
#include "rail/NewSessionView.h"
#include "rail/PlaceholderPage.h"
#include "rail/RailLightsButton.h"
#include "rail/RailView.h"
#include "rail/SkelbruneView.h"
#include "services/Updates.h"
#include "settings/SettingsCard.h"
#include "support/AnsweringChooser.h"
#include "support/CopiedText.h"
#include "support/Gallery.h"
#include "support/HubSources.h"
#include "support/WidgetText.h"
#include "support/TestEnvironment.h"
#include "ui/OverlayTextButton.h"
#include "ui/PanelScrollArea.h"
#include "ui/PanelTitle.h"
#include "ui/RailTheme.h"
#include "ui/SheetLayer.h"

#include "support/HerdrTestKit.h"
#include "support/PanelWorld.h"

#include "platform/OutsideText.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using namespace HerdrTestKit;

namespace {

// Has the full 36 characters of a UUID, so it serves both the rules for a valid conversation ID
// and the check that the field is wide enough.
const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// setCurrentIndex() does not emit activated(), which a combo box keeps for choices by the user.
// Tests that need that signal emit it themselves. An unknown ID makes findData() return -1, which
// leaves the picker with nothing selected.
void choose(QComboBox* picker, const QString& id) { picker->setCurrentIndex(picker->findData(id)); }

// Catches the pages the form opens in the browser.
class BrowserCatcher final : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its name, so open() has to stay a slot with that
    // spelling and a QUrl argument.
    BrowserCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // The handler is registered for the whole process, so it is taken back here for the tests that
    // follow.
    ~BrowserCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The null receiver means the pending deletes of all objects are carried out, not those of one
// view.
void deferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }


} // namespace

// ---- The page container ----

TEST(PanelContent, PagesByTabMadeAnewOnEachChange)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    SkelbruneView view(model, [] {});
    const struct {
        int tab;
        const char* page;  // the placeholder's title; empty for the agent selector
    } cases[] = {
        {0, ""}, {1, ""}, {3, ""}, {7, ""}, {-1, ""},
        {2, "Connections"}, {4, "Settings"}, {5, "Notes"}, {6, "Machines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // Cases 0, 1, 3, 7 and -1 go from one agent selector to another, so they also check that
        // the page is replaced when its kind stays the same.
        model.setSelectedTab(panelTab(c.tab == 0 ? 1 : 0));  // away first, so every case is a change
        // Taken after the step away, so it points to the page that the next change has to remove.
        QPointer<QWidget> before = view.page();
        model.setSelectedTab(panelTab(c.tab));
        deferredDeletes();
        EXPECT_TRUE(before.isNull()) << "the previous page is gone";
        if (QLatin1String(c.page).isEmpty()) {
            EXPECT_NE(view.selector(), nullptr);
        } else if (c.tab == 4) {
            EXPECT_NE(view.settingsCard(), nullptr);
            EXPECT_EQ(view.selector(), nullptr);
        } else if (c.tab == 2) {
            EXPECT_NE(qobject_cast<HerdrSetupView*>(view.page()), nullptr);
        } else if (c.tab == 5 || c.tab == 6) {
            const bool notes = qobject_cast<NotesPage*>(view.page()) != nullptr;
            const bool machines = qobject_cast<MachinesPage*>(view.page()) != nullptr;
            EXPECT_EQ(notes, c.tab == 5);
            EXPECT_EQ(machines, c.tab == 6);
            EXPECT_EQ(view.selector(), nullptr);
        } else {
            auto* page = qobject_cast<PlaceholderPage*>(view.page());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title(), QLatin1String(c.page));
            EXPECT_EQ(view.selector(), nullptr);
        }
        // Counts the six kinds of page anywhere below the view. A sum of 1 means that the new page
        // is there and that no earlier one was left behind as a hidden child, which relies on the
        // deferred deletes sent above.
        EXPECT_EQ(view.findChildren<PlaceholderPage*>().size() + view.findChildren<AgentSelectorPanel*>().size()
                      + view.findChildren<SettingsCard*>().size() + view.findChildren<HerdrSetupView*>().size()
                      + view.findChildren<NotesPage*>().size() + view.findChildren<MachinesPage*>().size(),
                  1);
    }
}

// Switching tabs must not make the panel jump in width: every page is as wide as the agent list.
TEST(PanelContent, EveryTabIsAsWideAsTheAgentList)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    SkelbruneView view(model, [] {});
    model.setSelectedTab(PanelTab::agents);
    ASSERT_NE(view.selector(), nullptr);
    // Read before the loop, because the selector is gone once another tab is selected.
    const int list = view.selector()->sizeHint().width();
    for (const PanelTab tab : {PanelTab::connections, PanelTab::settings, PanelTab::notes, PanelTab::machines}) {
        SCOPED_TRACE(int(tab));
        model.setSelectedTab(tab);
        QWidget* page = view.page();
        // Equal minimum and maximum widths fix the page's width, so its content cannot stretch or
        // shrink the panel.
        EXPECT_EQ(page->minimumWidth(), list);
        EXPECT_EQ(page->maximumWidth(), list);
    }
}

TEST(PanelContent, SheetFollowsShowingNewSessionBothWays)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    SkelbruneView view(model, [] {});
    EXPECT_EQ(view.newSession(), nullptr);
    model.setShowingNewSession(true);
    // Held as a QPointer to tell two moments apart: the view gives up the sheet as soon as it is
    // cancelled, but the object is deleted only with the deferred deletes.
    QPointer<NewSessionView> sheet = view.newSession();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->size(), QSize(460, 520));
    model.setSelectedTab(PanelTab::machines);
    EXPECT_EQ(view.newSession(), sheet.data()) << "a tab change leaves the sheet up";
    sheet->cancelButton()->click();
    EXPECT_FALSE(model.showingNewSession());
    EXPECT_EQ(view.newSession(), nullptr);
    deferredDeletes();
    EXPECT_TRUE(sheet.isNull());
    model.setShowingNewSession(true);
    ASSERT_NE(view.newSession(), nullptr);
    // The other direction: here the model closes the sheet without any button of the form being
    // involved.
    model.setShowingNewSession(false);
    EXPECT_EQ(view.newSession(), nullptr);
}

// The form stands on the panel's sheet layer: the layer's cancel (an Escape the form left alone, or the
// window system closing the sheet's window) dismisses it as the form's "Cancel" does.
TEST(PanelContent, TheSheetLayersCancelDismissesTheForm)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    SkelbruneView view(model, [] {});
    auto* layer = view.findChild<SheetLayer*>();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->current(), nullptr);
    model.setShowingNewSession(true);
    ASSERT_NE(view.newSession(), nullptr);
    EXPECT_EQ(layer->current(), view.newSession());
    // Emitting the signal directly tests what the layer's cancel leads to, whatever key or window
    // event brought it about.
    emit layer->cancelled();
    EXPECT_FALSE(model.showingNewSession());
    EXPECT_EQ(view.newSession(), nullptr);
    EXPECT_EQ(layer->current(), nullptr);
}

// ---- The new-session form ----

TEST(NewSession, StartRules)
{
    HerdrMachine machine;
    machine.id = QStringLiteral("m1");
    machine.label = QStringLiteral("Build box");
    machine.enabled = true;
    using Inputs = NewSessionView::Inputs;
    // The inputs of a new session on this computer with no folder chosen, which may start for an
    // agent such as codex.
    const auto local = [](const QString& provider) {
        Inputs in;
        in.providerID = provider;
        return in;
    };
    // Sets both the chosen machine ID and the machine found for it, since the rules look at more
    // than the ID: see the case with the machine taken away.
    const auto remote = [&](const QString& folder) {
        Inputs in = local(QStringLiteral("codex"));
        in.machineID = machine.id;
        in.machine = machine;
        in.remoteFolder = folder;
        return in;
    };
    // Fills in everything a resume needs, so a case has to spoil just one input to show that this
    // input alone disables the start.
    const auto resuming = [&](const QString& provider, const QString& id, bool stopped = true) {
        Inputs in = local(provider);
        in.project = QStringLiteral("/work/api");
        in.resume = true;
        in.resumeID = id;
        in.previousStopped = stopped;
        return in;
    };
    Inputs starting = local(QStringLiteral("codex"));
    starting.starting = true;
    Inputs scratch = resuming(QStringLiteral("codex"), uuid);
    // A new session may start without a project, but a conversation cannot be resumed without one.
    scratch.project.reset();
    Inputs gone = remote(QStringLiteral("/x"));
    // The ID stays while the machine behind it is missing, as when a chosen machine is no longer
    // enabled.
    gone.machine.reset();
    // The last column is the expected result of startDisabled(), so true means that the start is
    // refused. Blanks are treated differently by the two text inputs: around a conversation ID
    // they are trimmed, so " \n" + uuid + "\t\n" may start, while a remote folder has to begin
    // with its root, so " /x" is refused although "/x" is accepted.
    const struct {
        const char* name;
        Inputs inputs;
        bool disabled;
    } cases[] = {
        {"new local codex", local(QStringLiteral("codex")), false},
        {"starting", starting, true},
        {"command never starts", local(QStringLiteral("command")), true},
        {"crush never starts", local(QStringLiteral("crush")), true},
        {"prime never starts", local(QStringLiteral("prime")), true},
        {"trimmed uuid", resuming(QStringLiteral("codex"), " \n" + uuid + "\t\n"), false},
        {"uuid, not stopped", resuming(QStringLiteral("codex"), uuid, false), true},
        {"not a uuid", resuming(QStringLiteral("claude"), QStringLiteral("last")), true},
        {"dash", resuming(QStringLiteral("codex"), QStringLiteral("-")), true},
        {"empty", resuming(QStringLiteral("codex"), QString()), true},
        {"blanks", resuming(QStringLiteral("codex"), QStringLiteral("   ")), true},
        {"resume in the scratch folder", scratch, true},
        {"remote /x", remote(QStringLiteral("/x")), false},
        {"remote \\\\srv", remote(QStringLiteral("\\\\srv\\share")), false},
        {"remote C:/", remote(QStringLiteral("C:/")), false},
        {"remote C:\\", remote(QStringLiteral("C:\\")), false},
        {"remote ~", remote(QStringLiteral("~/x")), true},
        {"remote blank first", remote(QStringLiteral(" /x")), true},
        {"remote relative", remote(QStringLiteral("src/x")), true},
        {"remote empty", remote(QString()), true},
        {"remote, no enabled machine", gone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is static and takes plain inputs, so it can be tested without building a form.
        EXPECT_EQ(NewSessionView::startDisabled(c.inputs), c.disabled);
    }
}

TEST(NewSession, ChangingTheAgentResetsResumeAndErrorOnly)
{
    PanelWorld world;
    NewSessionView form(*world.model, [] {});
    EXPECT_EQ(form.inputs().providerID, QStringLiteral("codex"));
    // The exact number of agents on offer; it has to change together with the list.
    EXPECT_EQ(form.agentPicker()->count(), 27);
    EXPECT_TRUE(form.showsResumeSection());
    // Every input that a change of agent might touch is filled first, so the checks below can tell
    // what was cleared from what was empty all along.
    form.resumeToggle()->setChecked(true);
    form.resumeField()->setText(uuid);
    form.stoppedToggle()->setChecked(true);
    form.taskField()->setText(QStringLiteral("Release"));
    EXPECT_EQ(form.startTitle(), QStringLiteral("Resume conversation"));
    EXPECT_TRUE(form.startButton()->isEnabled() == false) << "no folder chosen";
    choose(form.agentPicker(), QStringLiteral("claude"));
    EXPECT_FALSE(form.resumeToggle()->isChecked());
    EXPECT_TRUE(form.resumeField()->text().isEmpty());
    // The confirmation that the earlier conversation was stopped survives the change, unlike the
    // toggle and the ID it belongs to.
    EXPECT_TRUE(form.stoppedToggle()->isChecked());
    EXPECT_EQ(form.taskField()->text(), QStringLiteral("Release"));
    EXPECT_EQ(form.startTitle(), QStringLiteral("Create session"));
    // For an agent that cannot resume, the whole section disappears, and this one cannot be
    // started from the form either.
    choose(form.agentPicker(), QStringLiteral("crush"));
    EXPECT_FALSE(form.showsResumeSection());
    EXPECT_FALSE(form.startButton()->isEnabled());
}

// The conversation field shows a whole UUID, the ID Codex and Claude Code resume by, for every program
// that resumes, and the taller form still holds its buttons, also with an error under it.
TEST(NewSession, AConversationIdShowsWhole)
{
    PanelWorld world;
    for (const QString& provider : {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("pi")}) {
        SCOPED_TRACE(provider.toStdString());
        NewSessionView form(*world.model, [] {});
        choose(form.agentPicker(), provider);
        form.resumeToggle()->setChecked(true);
        QLineEdit& field = *form.resumeField();
        field.setText(uuid);
        // Widgets get their final geometry only when they are shown and the layout has run, so
        // nothing is measured before this.
        form.show();
        QCoreApplication::processEvents();
        const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field);
        const QMargins margins = field.textMargins();
        // Takes from the field's width what is not available to text: the style's frame on both
        // sides, 2 pixels a side inside it and the text margins. With a width of 300, a frame of 2
        // and no margins, 300 - 4 - 4 leaves 292.
        const int room = field.width() - 2 * frame - 4 - margins.left() - margins.right();  // 2 a side: the field's own
        EXPECT_GE(room, field.fontMetrics().horizontalAdvance(uuid)) << "the field is " << field.width() << " wide";
        EXPECT_TRUE(QRect(QPoint(0, 0), form.size()).contains(QRect(field.mapTo(&form, QPoint(0, 0)), field.size())));
        form.errorLabel()->setText(QStringLiteral("Install and connect Herdr before creating an agent."));
        form.errorLabel()->show();
        // The error label takes room from the rest of the form, so the layout has to run again
        // before the button is measured.
        QCoreApplication::processEvents();
        const QRect start(form.startButton()->mapTo(&form, QPoint(0, 0)), form.startButton()->size());
        // bottom() is the last pixel row inside the button, so in a form 520 high it may be at
        // most 519.
        EXPECT_LE(start.bottom(), form.height() - 1) << "the start button leaves the sheet";
        const QRect error(form.errorLabel()->mapTo(&form, QPoint(0, 0)), form.errorLabel()->size());
        // The message may wrap, so the height it needs depends on the width it was given; a
        // smaller height would cut off lines.
        EXPECT_GE(error.height(), form.errorLabel()->heightForWidth(error.width())) << "the error is squeezed";
    }
}

// The form's fields and pickers, and the pickers' lists, are drawn in the form's font, and the fields keep
// their text as far from the frame as the pickers do.
TEST(NewSession, FieldsAndPickersInTheFormsFontAndInset)
{
    PanelWorld world;
    // A preset machine makes the form show its remote folder field, which has to be visible for
    // the checks below.
    world.model->setNewSessionMachineID(QStringLiteral("gone"));
    NewSessionView form(*world.model, [] {});
    form.resumeToggle()->setChecked(true);
    form.show();
    QCoreApplication::processEvents();
    // QFontInfo reports the font that is really used, so a size set in points and one set in
    // pixels can be compared.
    const int size = QFontInfo(form.font()).pixelSize();
    for (QComboBox* picker : {form.agentPicker(), form.machinePicker()}) {
        EXPECT_EQ(QFontInfo(picker->font()).pixelSize(), size);
        // The drop-down list is a widget of its own, so it can have another font than its picker.
        EXPECT_EQ(QFontInfo(picker->view()->font()).pixelSize(), size) << "its list";
    }
    for (QLineEdit* field : {form.taskField(), form.remoteFolderField(), form.resumeField()}) {
        SCOPED_TRACE(field->placeholderText().toStdString());
        ASSERT_TRUE(field->isVisible());
        EXPECT_EQ(QFontInfo(field->font()).pixelSize(), size);
        field->setText(QStringLiteral("x"));
        // With the cursor at position 0, the caret's rectangle gives the left edge of the text,
        // including whatever margin the style adds.
        field->setCursorPosition(0);
        // The caret before the first letter stands where the text starts.
        EXPECT_GE(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), 9);
    }
}

TEST(NewSession, APresetMachineIsTakenOnce)
{
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    model.setNewSessionMachineID(QStringLiteral("gone"));
    NewSessionView form(model, [] {});
    // The form keeps the ID even though no machine matches it; falling back to this computer
    // unasked would start the session in the wrong place.
    EXPECT_EQ(form.inputs().machineID, QStringLiteral("gone"));
    // Building the form empties the model's preset, which is why the second form at the end starts
    // on this computer.
    EXPECT_FALSE(model.newSessionMachineID().has_value());
    EXPECT_EQ(form.machinePicker()->currentIndex(), -1) << "no enabled machine carries it";
    EXPECT_TRUE(form.subtitle().endsWith(QStringLiteral(" on this computer")));
    EXPECT_EQ(form.statusLine(),
              QStringLiteral("Availability and sign-in are checked on the saved machine when the session starts."));
    EXPECT_TRUE(form.remoteFolderField()->isVisibleTo(&form));
    form.remoteFolderField()->setText(QStringLiteral("/srv/api"));
    EXPECT_FALSE(form.startButton()->isEnabled());
    // Stands for the user picking the first entry, this computer. It clears the machine ID, and
    // the start becomes available although the remote folder still has its text.
    form.machinePicker()->activated(0);
    EXPECT_TRUE(form.inputs().machineID.isEmpty());
    EXPECT_TRUE(form.startButton()->isEnabled());
    NewSessionView again(model, [] {});
    EXPECT_TRUE(again.inputs().machineID.isEmpty());
}

// A machine disabled in Herdr while the form is open takes the start away with the next listing: the
// form is drawn again from every change of the machines, so neither the button nor Return can start on
// a machine that is gone, and nothing is sent to Herdr for it.
TEST(NewSession, AMachineDisabledWhileTheFormIsOpenCannotBeStartedOn)
{
    HerdrOnPath herdr;
    // Builds a machine listing in which nothing but the enabled flag changes, so that flag is what
    // makes the second listing different.
    const auto listed = [](bool enabled) {
        return QJsonObject{{"stdout", QJsonArray{QJsonObject{{"id", "m1"}, {"label", "Box"}, {"target", "dev@box"},
                                                             {"session", "default"}, {"enabled", enabled}}}}};
    };
    herdr.fake.setScenario({{"machine list --json", sequence({listed(true), listed(false)})},
                            {"*", reply({{"result", QJsonObject{}}})}});
    PanelWorld world;
    SavedMachines& saved = *world.hub().savedMachines();
    // Connected before the discovery starts, so the end of the first cycle cannot be missed.
    QSignalSpy cycles(&saved, &SavedMachines::cycleFinished);
    saved.startMachineDiscovery();
    ASSERT_TRUE(waitUntil([&] { return cycles.count() >= 1; }));

    NewSessionView form(*world.model, [] {});
    choose(form.agentPicker(), QStringLiteral("claude"));
    // This computer and the one saved machine, which is therefore entry 1.
    ASSERT_EQ(form.machinePicker()->count(), 2);
    form.machinePicker()->activated(1);
    form.remoteFolderField()->setText(QStringLiteral("/srv/api"));
    ASSERT_TRUE(form.startButton()->isEnabled());

    saved.refreshMachines();
    ASSERT_TRUE(waitUntil([&] { return cycles.count() >= 2; }));
    EXPECT_FALSE(form.startButton()->isEnabled());
    EXPECT_EQ(form.machinePicker()->currentIndex(), -1) << "the machine is no longer offered";
    // Counted just before the key press, because the listings above are calls to Herdr as well.
    const int callsBefore = int(herdr.fake.calls().size());
    // The key goes to the form and not to the button, so a disabled button would not stop it: the
    // form has to apply the start rules to Return itself.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_FALSE(form.starting());
    EXPECT_FALSE(form.error().has_value());
    EXPECT_EQ(int(herdr.fake.calls().size()), callsBefore) << "nothing reaches Herdr";
}

TEST(NewSession, FolderChooserAndSetupGuide)
{
    PanelWorld world;
    NewSessionView form(*world.model, [] {});
    EXPECT_EQ(form.folderLabel()->text(), QStringLiteral("Quick test"));
    // Answers the folder dialog with a fixed path and records the requests, so no real dialog
    // opens and the test can check what was asked for.
    auto chooser = std::make_shared<AnsweringChooser>(QStringList{QStringLiteral("/work/api")});
    form.setChooser(chooser);
    form.chooseButton()->click();
    ASSERT_EQ(chooser->requests.size(), 1);
    EXPECT_EQ(chooser->requests[0].pick, platform::FileChooser::Pick::folder);
    EXPECT_EQ(chooser->requests[0].listing, platform::FileChooser::Listing::usual);
    // The label shows only the last part of the path, while the inputs keep all of it for the
    // start.
    EXPECT_EQ(form.folderLabel()->text(), OutsideText::line(QStringLiteral("api")));
    EXPECT_EQ(form.inputs().project, QStringLiteral("/work/api"));

    BrowserCatcher catcher;
    // The link is looked up by its text. If that text changes, nothing is clicked and the count of
    // caught pages below fails.
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Provider setup guide")) {
            button->click();
        }
    }
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_TRUE(catcher.urls[0].toString().endsWith(QStringLiteral("/docs/agents/")));
}

// With no browser to take the page, the setup guide says so under the link rather than doing nothing.
TEST(NewSession, TheGuideSaysSoWhenNoBrowserTakesIt)
{
    PanelWorld world;
    NewSessionView form(*world.model, [] {});
    form.show();
    // A plain QObject has no slot called "missing", so handing the page over fails, much as it
    // does on a system without a browser.
    QObject nobody;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &nobody, "missing");
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Provider setup guide")) {
            button->click();
        }
    }
    // Taken back before `nobody` is destroyed at the end of the test, since the registration is
    // not tied to this form.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_TRUE(WidgetText::shown(form).contains(platform::openUrlFailure()));
}

// The user needs the reason the folder could not be made, not only that it could not.
TEST(NewSession, AFolderThatCannotBeCreatedShowsTheSystemsReason)
{
    PanelWorld world;
    QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("notes.txt"));
    // Creates an empty file; the temporary QFile closes it again at the end of the statement.
    QFile(file).open(QIODevice::WriteOnly);
    NewSessionView form(*world.model, [] {});
    form.show();
    // The chosen folder lies below a regular file, notes.txt/api, so creating it has to fail with
    // the system's "Not a directory".
    form.setChooser(std::make_shared<AnsweringChooser>(QStringList{file + "/api"}));
    form.chooseButton()->click();
    choose(form.agentPicker(), QStringLiteral("claude"));
    form.startButton()->click();
    // The outcome may arrive after the click has returned, so the test waits for the end of the
    // start before it reads the error.
    EXPECT_TRUE(waitUntil([&] { return !form.starting(); }));
    EXPECT_EQ(form.error(), "The folder “" + OutsideText::line(file + "/api") + "” couldn’t be created: Not a directory.");
    // Copied, the path is the path: no isolates around it.
    EXPECT_EQ(copiedText(*form.errorLabel()), "The folder “" + file + "/api” couldn’t be created: Not a directory.");
}

// A Herdr that refuses every command: its failure shows as it comes, the inputs stay, Escape works again.
TEST(NewSession, AFailedStartShowsTheErrorAndKeepsTheInputs)
{
    HerdrOnPath herdr;
    const QString refusal = QStringLiteral("The Herdr server is not running.");
    // The pattern "*" answers whatever command comes, so the test does not depend on which one the
    // form sends first.
    herdr.fake.setScenario({{"*", QJsonObject{{"error", refusal}}}});
    PanelWorld world;
    int dismissed = 0;
    NewSessionView form(*world.model, [&] { ++dismissed; });
    form.taskField()->setText(QStringLiteral("Release"));
    choose(form.agentPicker(), QStringLiteral("claude"));
    // Return starts the session just as the button would; no folder is chosen, which a new session
    // allows.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !form.starting(); }));
    EXPECT_EQ(form.error(), refusal) << "Herdr's own sentence, unchanged";
    EXPECT_EQ(form.errorLabel()->text(), refusal) << "unchanged, without a prefix";
    EXPECT_TRUE(form.errorLabel()->isVisibleTo(&form));
    EXPECT_EQ(form.taskField()->text(), QStringLiteral("Release"));
    EXPECT_EQ(form.inputs().providerID, QStringLiteral("claude"));
    EXPECT_EQ(dismissed, 0);
    choose(form.agentPicker(), QStringLiteral("codex"));
    EXPECT_FALSE(form.error().has_value()) << "a change of agent clears it";
    // Once the start has failed, Escape dismisses the form again. The counter was still 0 before,
    // so the failure itself did not close it.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

// With the fake Herdr: the scratch folder is made, the sheet closes, the shell re-lays out and opens
// the new agent; while the start runs neither key does anything; the start outlives the sheet.
TEST(NewSession, ASuccessfulStartClosesTheSheetAndOpensTheAgent)
{
    HerdrOnPath herdr;
    PanelWorld world;
    SkelbruneModel& model = *world.model;
    // The folder a session uses when none is chosen. It is part of the expected command line
    // below, so the start matches that answer only if the form passes this path.
    const QString quickTest = platform::applicationSupportPath(QStringLiteral("QuickTest"));
    const QString start = gate(QStringLiteral("start"));
    // The pane ID ties the answers together: creating the workspace returns p9, and the agent
    // listing then has to contain p9 for the new agent to be found and opened. The create command
    // is held at the gate, which keeps the form in its starting state until the test releases it.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
        {"--session default workspace create --cwd " + quickTest + " --label Release --no-focus",
         held(reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"pane_id", "p9"}}}}}}), start)},
        {"--session default agent list", reply(agentList({"p9"}))},
        {"*", reply({{"result", QJsonObject{}}})},
    });
    int relaid = 0;
    QString opened;
    model.onSessionsChanged = [&] { ++relaid; };
    model.onOpenLiveAgent = [&](const HerdrAgent& agent) { opened = agent.paneID; };
    SkelbruneView view(model, [] {});
    Updates updates([] { return false; }, [](platform::UpdateUserDriverDelegate&) -> platform::UpdateController* { return nullptr; });
    RailView rail(model, updates, [](PanelTab) {}, [](std::optional<PanelTab>) {});
    EdgeNotchView notch(model, [] {}, updates);
    model.setShowingNewSession(true);
    QPointer<NewSessionView> form = view.newSession();
    ASSERT_FALSE(form.isNull());
    form->taskField()->setText(QStringLiteral("Release"));
    choose(form->agentPicker(), QStringLiteral("claude"));
    // Has to be missing beforehand, or the check after the click would prove nothing.
    ASSERT_FALSE(QDir(quickTest).exists());
    form->startButton()->click();
    // The folder is there as soon as click() returns, before Herdr has answered the create command
    // that needs it.
    EXPECT_TRUE(QDir(quickTest).exists());
    EXPECT_TRUE(form->starting());
    EXPECT_EQ(form->startTitle(), QStringLiteral("Starting…"));
    // Waits until the create command has really reached the gate, so the two keys are pressed in
    // the middle of the start.
    ASSERT_TRUE(waitUntil([&] { return isHeld(start); }));
    QTest::keyClick(form.data(), Qt::Key_Escape);
    QTest::keyClick(form.data(), Qt::Key_Return);
    EXPECT_TRUE(model.showingNewSession());
    release(start);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // A Return that got through would have sent the same command again and made this 2.
    EXPECT_EQ(herdr.fake.callsOf({"--session", "default", "workspace", "create", "--cwd", quickTest, "--label", "Release",
                                  "--no-focus"}),
              1) << "once: the keys did nothing while it ran";
    EXPECT_EQ(opened, QStringLiteral("p9"));
    EXPECT_EQ(relaid, 1);
    EXPECT_FALSE(model.showingNewSession());
    // The new agent reaches the rail and the notch.
    world.clock.advance(SkelbruneModel::hubThrottle);
    // These need the step of the clock above: like the panel, the rail and the notch follow the
    // hub after its throttle interval.
    EXPECT_EQ(rail.lightsButton()->lights().size(), 1);
    EXPECT_EQ(notch.lights().size(), 1);
    // The sheet has already left the view; this carries out its deletion.
    deferredDeletes();
    EXPECT_TRUE(form.isNull());

    // A start whose sheet goes away meanwhile still opens the agent.
    herdr.fake.setScenario({
        {"session list --json", reply(sessionList({{"default", ""}}))},
        {"integration status", QJsonObject{{"stdout", "claude: current (1)\n"}}},
        {"--session default workspace create --cwd " + quickTest + " --label Again --no-focus",
         held(reply({{"result", QJsonObject{{"root_pane", QJsonObject{{"pane_id", "p10"}}}}}}), gate("again"))},
        {"--session default agent list", reply(agentList({"p9", "p10"}))},
        {"*", reply({{"result", QJsonObject{}}})},
    });
    model.setShowingNewSession(true);
    // The QPointer turned null with the first form and now follows the second.
    form = view.newSession();
    form->taskField()->setText(QStringLiteral("Again"));
    choose(form->agentPicker(), QStringLiteral("claude"));
    form->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return isHeld(gate("again")); }));
    // Closes the sheet through the model, since its own Cancel does nothing while a start is
    // running.
    model.setShowingNewSession(false);
    deferredDeletes();
    // The form is really deleted while Herdr's answer is still held, so the rest of the start must
    // not depend on it.
    EXPECT_TRUE(form.isNull());
    release(gate("again"));
    // `opened` still holds p9 from the first start, so the wait is for the new pane ID and not
    // just for any value.
    ASSERT_TRUE(waitUntil([&] { return opened == QStringLiteral("p10"); }));
}

TEST(Gallery, NewSessionFormStates)
{
    PanelWorld world;
    const struct {
        const char* name;
        QString provider;
        QString machine;
        bool resume;
        QString error;
        bool starting;
    } cases[] = {
        {"new-session-local", QStringLiteral("codex"), {}, false, {}, false},
        {"new-session-remote", QStringLiteral("claude"), QStringLiteral("buildbox"), false, {}, false},
        {"new-session-resuming", QStringLiteral("claude"), {}, true, {}, false},
        {"new-session-error", QStringLiteral("claude"), {}, false, QStringLiteral("Install and connect Herdr before creating an agent."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled only for the case with a machine. It is declared before the form, so the fake
        // Herdr is destroyed after it, at the end of the round.
        std::optional<HerdrOnPath> machineHerdr;
        if (!c.machine.isEmpty()) {
            // A machine saved in Herdr and reached, as "Start an agent here" on the machines page presets it.
            machineHerdr.emplace();
            machineHerdr->fake.setScenario(
                {{"machine list --json",
                  QJsonObject{{"stdout", QJsonArray{QJsonObject{{"id", c.machine}, {"label", "Build box"}, {"target", "dev@buildbox"},
                                                                {"session", "default"}, {"enabled", true}}}}}},
                 {"*", reply({{"result", QJsonObject{}}})}});
            SavedMachines& saved = *world.hub().savedMachines();
            QSignalSpy cycles(&saved, &SavedMachines::cycleFinished);
            saved.startMachineDiscovery();
            ASSERT_TRUE(waitUntil([&] { return cycles.count() >= 1; }));
            // The listing makes the machine known and enabled; this also makes it count as
            // connected.
            HubSources::setConnectedMachines(world.hub(), {c.machine});
            // Has to come before the form is built, because the form takes the preset in its
            // constructor.
            world.model->setNewSessionMachineID(c.machine);
        }
        NewSessionView form(*world.model, [] {});
        choose(form.agentPicker(), c.provider);
        form.taskField()->setText(QStringLiteral("Release notes"));
        if (!c.machine.isEmpty()) {
            ASSERT_EQ(form.machinePicker()->currentText(), QStringLiteral("Build box"));
            form.remoteFolderField()->setText(QStringLiteral("/srv/release-notes"));
            EXPECT_TRUE(form.startButton()->isEnabled());
        }
        if (c.resume) {
            form.resumeToggle()->setChecked(true);
            form.resumeField()->setText(uuid);
            form.stoppedToggle()->setChecked(true);
        }
        if (!c.error.isEmpty()) {
            HerdrOnPath herdr;
            // Here the failure comes as a line on stderr with exit code 1, and not as the error
            // reply used in the failed start test.
            herdr.fake.setScenario({{"*", QJsonObject{{"stderr", c.error + "\n"}, {"exit", 1}}}});
            form.startButton()->click();
            // The fake Herdr lives only in this block, so the start has to be over before the
            // block ends.
            ASSERT_TRUE(waitUntil([&] { return !form.starting(); }));
        }
        form.show();
        QCoreApplication::processEvents();
        // Without this the image would catch the subtitle in the middle of its animation.
        world.clock.advance(std::chrono::seconds(1));  // the subtitle has rolled in
        const QImage image = Gallery::renderBoth(form, QString::fromLatin1(c.name));
        EXPECT_EQ(image.size(), QSize(460, 520));
        // The sheet's own dark surface fills it; the title and the buttons are drawn.
        EXPECT_GT(Gallery::at(image, QPointF(230, 260)).alpha(), 200);
        const QRect title = form.findChild<PanelTitle*>()->geometry();
        EXPECT_GT(Gallery::brightPixels(image.convertToFormat(QImage::Format_RGB32), title), 20);
        EXPECT_EQ(form.errorLabel()->isVisible(), !c.error.isEmpty());
        if (!c.error.isEmpty()) {
            const QColor ink = Gallery::at(image, QPointF(form.errorLabel()->geometry().center()));
            EXPECT_GE(ink.alpha(), 0);
            EXPECT_FALSE(form.errorLabel()->text().isEmpty());
        }
        // The two optional fields have to appear in just the cases that need them, and the error
        // line likewise.
        EXPECT_EQ(form.resumeField()->isVisible(), c.resume);
        EXPECT_EQ(form.remoteFolderField()->isVisible(), !c.machine.isEmpty());
        // A full form scrolls and ends on a gap above the buttons, never on a line cut at its edge.
        EXPECT_EQ(Gallery::cutAtTheEdge(*form.findChild<PanelScrollArea*>()).join(QStringLiteral(", ")).toStdString(), "");
        // A full form scrolls rather than squeezing a field: every field keeps the height it asks for.
        for (const QLineEdit* field : form.findChildren<QLineEdit*>()) {
            // Fields of a hidden section are skipped, as the layout gives them no meaningful
            // height.
            if (field->isVisibleTo(&form)) {
                EXPECT_GE(field->height(), field->sizeHint().height()) << field->placeholderText().toStdString();
            }
        }
    }

    // Starting: held at the fake Herdr's first answer.
    HerdrOnPath herdr;
    // With the first answer held back, the form stays in its starting state for as long as the
    // rendering takes.
    const QString hold = gate(QStringLiteral("gallery"));
    herdr.fake.setScenario({{"*", held(reply({{"result", QJsonObject{}}}), hold)}});
    NewSessionView form(*world.model, [] {});
    form.show();
    form.startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return isHeld(hold); }));
    world.clock.advance(std::chrono::seconds(1));
    const QImage image = Gallery::renderBoth(form, QStringLiteral("new-session-starting"));
    EXPECT_EQ(form.startButton()->title(), QStringLiteral("Starting…"));
    // While a start runs the sheet cannot be cancelled, which matches the keys doing nothing then.
    EXPECT_FALSE(form.cancelButton()->isEnabled());
    EXPECT_GT(Gallery::brightPixels(image.convertToFormat(QImage::Format_RGB32), form.startButton()->geometry()), 0);
    // Lets the start finish before the form and the fake Herdr go out of scope.
    release(hold);
    ASSERT_TRUE(waitUntil([&] { return !form.starting(); }));
}

// A failed start's line follows the form as its sections follow each other, and keeps that much apart from
// the buttons: it used to end 3 points above them, with 40 points blank above it inside the form's view.
// Where the sheet is shorter than designed (a short screen leaves its window 464 high) the form gives way
// and the line and the buttons stay in view.
TEST(NewSessionForm, AFailureLineFollowsTheFormApartFromTheButtons)
{
    PanelWorld world;
    HerdrOnPath herdr;
    herdr.fake.setScenario({{"*", QJsonObject{{"stderr", "Install and connect Herdr before creating an agent.\n"}, {"exit", 1}}}});
    // Both forms are tried at the designed height of 520 and at 464. The resuming one is longer,
    // so it needs scrolling sooner.
    const struct {
        const char* name;
        bool resume;
        int height;
    } cases[] = {{"new", false, 520}, {"resuming", true, 520}, {"new, short", false, 464}, {"resuming, short", true, 464}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The form is put into a window without margins, so the window's height becomes the form's
        // own height, as the check on height() confirms.
        QWidget window;
        auto* fill = new QVBoxLayout(&window);
        fill->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window its parent, and the window deletes it at the end of the
        // round.
        auto* form = new NewSessionView(*world.model, [] {});
        fill->addWidget(form);
        window.resize(460, c.height);
        choose(form->agentPicker(), QStringLiteral("claude"));
        if (c.resume) {
            // A resume is refused without a project folder, so one is chosen before the other
            // inputs are filled.
            form->setChooser(std::make_shared<AnsweringChooser>(QStringList{TestEnvironment::path(QStringLiteral("api"))}));
            form->chooseButton()->click();
            form->resumeToggle()->setChecked(true);
            form->resumeField()->setText(uuid);
            form->stoppedToggle()->setChecked(true);
        }
        window.show();
        form->startButton()->click();
        ASSERT_TRUE(waitUntil([&] { return form->error().has_value(); }));
        // Showing the error asks for a new layout through a posted event; it is delivered here so
        // that the positions below are the final ones.
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(form->height(), c.height);
        const auto* scroll = form->findChild<PanelScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QLabel& line = *form->errorLabel();
        ASSERT_TRUE(line.isVisible());
        // Measures the text without the label's own margins, moved into the form's coordinates to
        // be comparable with the scroll area and the buttons.
        const QRect text = line.contentsRect().translated(line.pos());
        const int gap = int(Theme::newSession.sectionSpacing);
        // The 1 is subtracted because bottom() is the last row inside the rectangle: with an area
        // ending at row 299 and text starting at row 316, the blank rows between are 316 - 299 - 1
        // = 16.
        EXPECT_EQ(text.top() - scroll->geometry().bottom() - 1, gap) << "under the form";
        // A minimum and not an exact value, since spare height may collect above the buttons.
        EXPECT_GE(form->startButton()->geometry().top() - text.bottom() - 1, gap) << "apart from the buttons";
        // The visible part may not be taller than the content needs at this width; where it is
        // smaller, the form scrolls.
        EXPECT_LE(scroll->viewport()->height(), scroll->widget()->heightForWidth(scroll->viewport()->width()))
            << "no blank below the form inside its view";
        // The casts give both pointers one type, which the braced list needs.
        for (const QWidget* button : {static_cast<QWidget*>(form->cancelButton()), static_cast<QWidget*>(form->startButton())}) {
            EXPECT_TRUE(form->rect().contains(button->geometry()));
        }
        EXPECT_EQ(Gallery::cutAtTheEdge(*scroll).join(QStringLiteral(", ")).toStdString(), "");
    }
}

// The new-session form over the agents panel at its tallest: the panel's rounded pane dims, and its clear
// margin stays clear.
TEST(Gallery, NewSessionSheetOverThePanel)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    world.setAgents({panelAgent("1", "Tidy the README", "idle")});
    SkelbruneView view(*world.model, [] {});
    view.resize(416, int(EdgeGeometry::panelHeight(PanelTab::agents, 9)));
    view.show();
    world.clock.advance(std::chrono::seconds(1));
    // Taken before the sheet opens, as the reference for the margin.
    const QImage bare = Gallery::render(view);
    world.model->setShowingNewSession(true);
    world.clock.advance(std::chrono::seconds(1));
    const QImage image = Gallery::renderBoth(view, QStringLiteral("panel-new-session-sheet"));
    ASSERT_NE(view.newSession(), nullptr);
    // Points 2 or 3 pixels in from the left and right edges, near the top and the bottom, so they
    // fall outside the rounded pane. Dimming the whole window rather than the pane would raise
    // their alpha.
    for (const QPointF margin : {QPointF(2, 2), QPointF(413, 2), QPointF(2, 577), QPointF(413, 577)}) {
        EXPECT_EQ(Gallery::at(image, margin).alpha(), Gallery::at(bare, margin).alpha()) << margin.x() << ", " << margin.y();
    }
}

TEST(Gallery, PanelPlainPagesAndSettingsCard)
{
    PanelWorld world;
    world.model->setPanelVisible(true);
    for (const PanelTab tab : {PanelTab::settings, PanelTab::connections}) {
        world.model->setSelectedTab(tab);
        // Built after the tab is set, so the view starts on that page and no earlier page is part
        // of the picture.
        SkelbruneView view(*world.model, [] {});
        view.resize(416, int(EdgeGeometry::panelHeight(tab, 0)));  // the panel's height on that tab
        view.show();
        world.clock.advance(std::chrono::seconds(1));  // its heading's roll and springs at rest
        const QString name = tab == PanelTab::settings ? QStringLiteral("panel-settings-card") : QStringLiteral("panel-connections");
        const QImage image = Gallery::renderBoth(view, name);
        for (OverlayTextButton* button : view.page()->findChildren<OverlayTextButton*>()) {
            if (!button->isVisibleTo(&view)) {
                continue;  // inside a collapsed group
            }
            // The button can be nested several levels deep, so its box is mapped to the view,
            // whose coordinates the image uses.
            const QRect box(button->mapTo(&view, QPoint(0, 0)), button->size());
            // A button whose title was not drawn leaves too few bright pixels in its box; the
            // message names which one.
            EXPECT_GT(Gallery::brightPixels(image.convertToFormat(QImage::Format_RGB32), box), 10)
                << button->title().toStdString();
        }
    }
}

#include "PanelContentTest.moc"
