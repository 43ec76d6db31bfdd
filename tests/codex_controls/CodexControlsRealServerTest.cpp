/*
 * Takes one controls state through the models it loads when first shown and then its Sessions tab.
 * After each load it waits until the state is no longer busy before it reads the notice and the
 * lists.
 */
#include "codex_controls/CodexControlsState.h"
#include "hub/HerdrClient.h"

#include "support/LocalHttpServer.h"
#include "support/RealCodex.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

// The loaders against the real Codex app server, offline: the model catalogue it bundles and an empty
// conversation store.
TEST(CodexControlsRealServer, ModelsComeFromTheBundledCatalogueAndAnEmptyStoreListsNothing)
{
    const auto program = RealCodex::program();
    if (!program) {
        GTEST_SKIP() << RealCodex::missing().toStdString();
    }
    LocalHttpServer model;
    // Every request to this model address is refused with a 503, so no listing checked below can
    // have come from it.
    model.setHandler([](const LocalHttpServer::Request&) { return LocalHttpServer::Response{503, {}, "text/plain"}; });
    RealCodex::AppServer server(*program, model.url());
    ASSERT_TRUE(server.isReady()) << server.errorOutput().toStdString();

    HerdrClient hub;
    CodexControlsState::Services services;
    services.arguments = QStringList{"skelbrune"};
    // Held by a bare pointer: the test gives it up through release() at the end and does not
    // delete it.
    auto* state = new CodexControlsState(hub, {}, "Saved conversations", "Model", services);
    const auto settle = [&] { EXPECT_TRUE(QTest::qWaitFor([&] { return !state->busy(); }, 60000)); };
    state->shown();
    settle();
    EXPECT_EQ(state->notice(), std::nullopt);
    ASSERT_FALSE(state->models().isEmpty());
    // The state must start on the first entry marked as default, with that entry's effort, since
    // the test picks neither.
    const auto marked = std::find_if(state->models().cbegin(), state->models().cend(),
                                     [](const QJsonObject& entry) { return entry.value("isDefault").toBool(); });
    ASSERT_NE(marked, state->models().cend());
    EXPECT_EQ(state->model(), marked->value("model").toString());
    EXPECT_EQ(state->effort(), marked->value("defaultReasoningEffort").toString());

    state->setTab("Sessions");
    settle();
    EXPECT_EQ(state->notice(), std::nullopt);
    EXPECT_TRUE(state->sessions().isEmpty());
    state->release();
}
