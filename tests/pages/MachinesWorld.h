#pragma once

#include "actions/SavedMachines.h"
#include "services/SkelbruneModel.h"

#include "support/HerdrTestKit.h"
#include "support/PanelWorld.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QStringList listMachines{"machine", "list", "--json"};

inline QJsonObject machine(const QString& id, bool enabled = true)
{
    return {{"id", id}, {"label", "Box " + id}, {"target", "dev@" + id}, {"session", "default"}, {"enabled", enabled}};
}

// The app model with the fake Herdr on PATH and the fake terminal beside it.
class MachinesWorld {
public:
    MachinesWorld()
    {
        QFile::link(TestEnvironment::fake("fake-terminal"), herdr.folder + "/x-terminal-emulator");
        terminal.set("SKELBRUNE_FAKE_TERMINAL_LOG", TestEnvironment::path("terminal.log"));
    }

    SkelbruneModel& model() { return *world.model; }
    HerdrClient& hub() { return world.hub(); }
    SavedMachines& saved() { return *hub().savedMachines(); }

    // Runs the machine loop's first cycle and lets the model pass it on.
    void firstCycle()
    {
        saved().startMachineDiscovery();
        ASSERT_TRUE(HerdrTestKit::waitUntil([&] { return cycles.count() >= 1; }));
        world.clock.advance(SkelbruneModel::hubThrottle);
    }

    // Everything the fake terminal was asked to run, as it reported it.
    static QString terminalLog()
    {
        QFile file(TestEnvironment::path("terminal.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    PanelWorld world;
    HerdrTestKit::HerdrOnPath herdr;
    ScopedEnvironment terminal;
    QSignalSpy cycles{hub().savedMachines(), &SavedMachines::cycleFinished};
};

} // namespace
