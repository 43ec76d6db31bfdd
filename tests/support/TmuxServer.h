#pragma once

#include "support/TestEnvironment.h"

#include <QString>
#include <QStringList>

// A tmux server of one test alone, on its own socket in the test's home, killed at the end.
class TmuxServer final {
public:
    explicit TmuxServer(QString program) : m_program(std::move(program)) {}
    ~TmuxServer() { run({"kill-server"}); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // tmux's standard output for `arguments`, once it ended.
    QString run(const QStringList& arguments) const;
    // What `pane` shows now.
    [[nodiscard]] QString screen(const QString& pane) const { return run({"capture-pane", "-p", "-t", pane}); }

    QString socket = TestEnvironment::path("tmux.sock");

private:
    QString m_program;
};

// The process whose parent is `parent` and whose executable is `program`; 0 when there is none.
[[nodiscard]] int childOf(int parent, const QString& program);
