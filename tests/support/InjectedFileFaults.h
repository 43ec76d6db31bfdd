#pragma once

#include "platform/FileFaults.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

// Makes chosen file calls fail while it lives.
class InjectedFileFaults final {
public:
    using Call = platform::FileFaults::Call;

    explicit InjectedFileFaults(platform::FileFaults::Injector injector) { platform::FileFaults::install(std::move(injector)); }
    ~InjectedFileFaults() { platform::FileFaults::install({}); }
    InjectedFileFaults(const InjectedFileFaults&) = delete;
    InjectedFileFaults& operator=(const InjectedFileFaults&) = delete;

    // Fails `call` on `path` with `failure`, the first `times` calls (every call with a negative count).
    [[nodiscard]] static platform::FileFaults::Injector failing(Call call, const QString& path, int failure, int times = -1)
    {
        return [call, path = QFile::encodeName(path), failure, left = times](Call made, const QByteArray& on) mutable {
            if (made != call || on != path || left == 0) {
                return 0;
            }
            left -= left > 0 ? 1 : 0;
            return failure;
        };
    }

    // `injector`, counting in `failures` the calls it fails.
    [[nodiscard]] static platform::FileFaults::Injector counted(platform::FileFaults::Injector injector, int& failures)
    {
        return [injector = std::move(injector), &failures](Call call, const QByteArray& path) {
            const int failure = injector(call, path);
            failures += failure != 0 ? 1 : 0;
            return failure;
        };
    }
};
