/*
 * Tests the Model tab of the Codex controls against a scripted fake server: which model and effort
 * are preselected, when Apply is enabled, and what is sent and shown once it is pressed. The
 * server and its replies must be ready before openModel, which returns only when the panel's first
 * load is over. Picks are made by emitting the combo boxes' signals, and the outcome is read from
 * the panel's state, its widgets and the requests the server recorded. A second test renders the
 * tab for the gallery from the same catalogue.
 */
#include "bridges/CodexLocalServer.h"
#include "ui/CodexDailyButton.h"
#include "codex_controls/CodexDailyControls.h"
#include "codex_controls/CodexModelView.h"
#include "codex_state/CodexModelState.h"
#include "hub/HerdrClient.h"

#include "CodexTabsKit.h"

#include "support/FakeCodexServer.h"
#include "support/Gallery.h"
#include "support/WidgetText.h"

#include <QComboBox>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace CodexTabsKit;

namespace {

QJsonArray efforts(const QStringList& names)
{
    QJsonArray list;
    for (const QString& name : names) {
        list.append(QJsonObject{{"reasoningEffort", name}, {"description", name}});
    }
    return list;
}

// The entries differ in how the default effort fits the supported list: gpt-fast and gpt-deep list
// their default, gpt-plain has no default, gpt-odd defaults to an effort outside its list and
// gpt-bare has no list. The last entry has no model name, so six entries must give five choices in
// the picker.
QJsonObject catalogue()
{
    return QJsonObject{
        {"data", QJsonArray{QJsonObject{{"model", "gpt-fast"},
                                        {"defaultReasoningEffort", "low"},
                                        {"supportedReasoningEfforts", efforts({"low", "medium"})}},
                            QJsonObject{{"model", "gpt-deep"},
                                        {"isDefault", true},
                                        {"defaultReasoningEffort", "high"},
                                        {"supportedReasoningEfforts", efforts({"medium", "high"})}},
                            QJsonObject{{"model", "gpt-plain"}, {"supportedReasoningEfforts", efforts({"minimal"})}},
                            QJsonObject{{"model", "gpt-odd"},
                                        {"defaultReasoningEffort", "extreme"},
                                        {"supportedReasoningEfforts", efforts({"low"})}},
                            QJsonObject{{"model", "gpt-bare"}, {"defaultReasoningEffort", "low"}},
                            QJsonObject{{"description", "no id"}}}}};
}

std::unique_ptr<CodexDailyControls> openModel(HerdrClient& hub)
{
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    auto panel = std::make_unique<CodexDailyControls>(hub, thread, "/work/project", [] {}, "Model", std::move(services));
    panel->show();
    // The wait runs the event loop, so the replies can arrive. It is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value; after a timeout the panel is still
    // returned and the test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    return panel;
}

CodexDailyButton* applyButton(const QWidget& content)
{
    for (CodexDailyButton* button : content.findChildren<CodexDailyButton*>()) {
        if (button->text() == "Apply to this conversation") {
            return button;
        }
    }
    return nullptr;
}

} // namespace

TEST(CodexModelTab, APickTakesTheModelsDefaultEffortAndOnlyASupportedPairApplies)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.addThread(QJsonObject{{"id", thread}, {"status", QJsonObject{{"type", "idle"}}}});
    server.script("model/list", {catalogue()});
    server.script("thread/settings/update", {QJsonObject{{"error", "Model is unavailable."}}, QJsonObject{}});
    HerdrClient hub;
    auto panel = openModel(hub);
    auto* view = qobject_cast<CodexModelView*>(panel->tabContent());
    ASSERT_NE(view, nullptr);
    QComboBox& model = *view->modelPicker();
    QComboBox& effort = *view->effortPicker();
    ASSERT_EQ(model.count(), 5);
    EXPECT_EQ(model.currentText(), "gpt-deep");
    EXPECT_EQ(effort.currentText(), "high");
    CodexDailyButton* apply = applyButton(*view);
    EXPECT_TRUE(apply->isEnabled());

    struct Case {
        QString model;
        QString effort;
        int shownEffort;
    };
    // No default, a default it does not support, no supported list: nothing fits, so Apply waits.
    for (const Case& pick : {Case{"gpt-plain", "", -1}, Case{"gpt-odd", "extreme", -1}, Case{"gpt-bare", "low", -1}}) {
        // Emitting the signal reports a pick without moving the combo box itself, so the box can
        // only follow through the panel. For gpt-odd the state keeps "extreme" although the effort
        // box has no such row and stays at index -1.
        emit model.textActivated(pick.model);
        EXPECT_EQ(panel->state().modelTab().effort(), pick.effort) << pick.model.toStdString();
        EXPECT_EQ(effort.currentIndex(), pick.shownEffort);
        EXPECT_FALSE(apply->isEnabled()) << pick.model.toStdString();
    }
    emit model.textActivated("gpt-plain");
    emit effort.textActivated("minimal");
    EXPECT_TRUE(apply->isEnabled());

    emit model.textActivated("gpt-fast");
    EXPECT_EQ(panel->state().modelTab().effort(), "low");
    EXPECT_EQ(effort.count(), 2);
    // The first click meets the scripted error and the second the empty success. The pick has to
    // survive the refusal, because the second click sends it again without a new choice.
    apply->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    EXPECT_EQ(panel->state().notice(), "Model is unavailable." + refused);
    apply->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->state().busy(); }, 30000));
    const QList<QJsonObject> sent = server.requests("thread/settings/update");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last(), (QJsonObject{{"effort", "low"}, {"model", "gpt-fast"}, {"threadId", thread}}));
    EXPECT_EQ(panel->state().notice(), "Model and effort updated for this conversation.");
    EXPECT_EQ(model.currentText(), "gpt-fast");
    EXPECT_EQ(effort.currentText(), "low");
}

TEST(Gallery, CodexControlsModelTab)
{
    FakeCodexServer server{CodexLocalServer::socketPath()};
    server.script("model/list", {catalogue()});
    HerdrClient hub;
    auto panel = openModel(hub);
    QCoreApplication::processEvents();  // the layouts settle on posted events
    Gallery::renderBoth(*panel, "codex-controls-model-tab");
    const QStringList texts = WidgetText::shown(*panel) + WidgetText::buttons(*panel);
    EXPECT_GT(texts.size(), 3) << texts.join(" | ").toStdString();
}
