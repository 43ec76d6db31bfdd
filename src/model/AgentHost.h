#pragma once

#include <QString>

// The place an agent runs in: a terminal application found as its host, a Herdr pane, a live
// conversation of the Codex app, or nothing known.
struct AgentHost {
    enum class Kind { app, herdr, codexApp, none };

    Kind kind = Kind::none;
    QString path;  // app only: the application's full path
    QString name;  // app only: its file name without extension ("Ghostty", "Terminal")

    bool operator==(const AgentHost&) const = default;

    [[nodiscard]] static AgentHost app(const QString& path, const QString& name) { return {Kind::app, path, name}; }
    [[nodiscard]] static AgentHost herdr() { return {Kind::herdr, {}, {}}; }
    [[nodiscard]] static AgentHost codexApp() { return {Kind::codexApp, {}, {}}; }
    [[nodiscard]] static AgentHost none() { return {}; }
};
