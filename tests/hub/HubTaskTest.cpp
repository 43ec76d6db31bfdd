/*
 * Checks when a HubTask counts as stale: its handle was cancelled, the object it holds weakly was
 * destroyed, or the connection id it was given is not the hub's own.
 */
#include "hub/HubTask.h"

#include "hub/HerdrClient.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

TEST(HubTask, StaleOnceCancelledTheHubGoneOrItsConnectionReplaced)
{
    ManualClock clock;
    auto hub = std::make_unique<HerdrClient>();
    const platform::TaskHandle handle;
    const HubTask task(*hub, handle);
    const HubTask other(*hub, platform::TaskHandle());
    const HubTask ofAnotherConnection(*hub, platform::TaskHandle(), QUuid::createUuid());

    EXPECT_FALSE(task.stale());
    EXPECT_TRUE(ofAnotherConnection.stale());
    // Cancelling this handle is seen by the task built from it, while `other` has a handle of its
    // own and stays fresh until the hub goes.
    handle.cancel();
    EXPECT_TRUE(task.stale());
    EXPECT_FALSE(other.stale());
    hub.reset();
    EXPECT_TRUE(other.stale());
    EXPECT_EQ(other.existingHub(), nullptr);
}

TEST(HubTask, AnyOwnerHeldWeaklyMakesItsTaskStaleWhenItGoes)
{
    auto owner = std::make_unique<QObject>();
    const platform::TaskHandle handle;
    const HubTask task(*owner, handle);

    EXPECT_FALSE(task.stale());
    EXPECT_EQ(&task.owner<QObject>(), owner.get());
    EXPECT_EQ(task.existingHub(), nullptr);
    owner.reset();
    EXPECT_TRUE(task.stale());
    EXPECT_EQ(task.existingOwner<QObject>(), nullptr);
}
