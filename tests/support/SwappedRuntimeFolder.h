#pragma once

#include "platform/FileFaults.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// A shared runtime folder without the sticky bit, where the app keeps its folder "Skelbrune", beside a
// folder of the user's own ("mine", private, holding "keep.txt"). `swap` does what any user of the shared
// folder can do at any moment there: renames the app's folder away ("moved") and puts a link to "mine" in
// its place.
class SwappedRuntimeFolder final {
public:
    using Call = platform::FileFaults::Call;

    SwappedRuntimeFolder()
    {
        EXPECT_TRUE(QDir().mkpath(shared) && QDir().mkpath(mine));
        EXPECT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
        TestEnvironment::writeFile(mine + "/keep.txt", "the user's own");
        m_environment.set("XDG_RUNTIME_DIR", shared);
    }
    ~SwappedRuntimeFolder()
    {
        QDir(shared).removeRecursively();
        QDir(mine).removeRecursively();
    }
    SwappedRuntimeFolder(const SwappedRuntimeFolder&) = delete;
    SwappedRuntimeFolder& operator=(const SwappedRuntimeFolder&) = delete;

    void swap() const
    {
        ASSERT_EQ(std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(moved).constData()), 0);
        ASSERT_TRUE(QFile::link(mine, folder));
    }

    // Swaps once, as `call` is made on `path`; every call then goes ahead, or as `then` answers.
    [[nodiscard]] platform::FileFaults::Injector swappingAt(Call call, const QString& path,
                                                            platform::FileFaults::Injector then = {}) const
    {
        return [this, call, path = QFile::encodeName(path), then = std::move(then), swapped = false](Call made, const QByteArray& on) mutable {
            if (!swapped && made == call && on == path) {
                swapped = true;
                swap();
            }
            return then ? then(made, on) : 0;
        };
    }

    // What the user's own folder holds, by name, sorted.
    [[nodiscard]] QStringList mineHolds() const
    {
        QStringList names = QDir(mine).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

    const QString shared = TestEnvironment::path("shared");
    const QString mine = TestEnvironment::path("mine");
    const QString folder = shared + "/Skelbrune";
    const QString moved = shared + "/moved";

private:
    ScopedEnvironment m_environment;
};
