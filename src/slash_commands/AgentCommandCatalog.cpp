/*
 * Holds the rows for Claude Code and Codex and joins them with the tables from researched() into
 * one hash. Each row comes from a builder, and the builder chosen (runs, screen or native) sets
 * the kind of the command. The first call of builtIns() fills the hash, and later calls return the
 * same one by reference. AgentCommands::list takes its copy of a table from there and appends the
 * discovered commands whose names the table lacks.
 */
#include "slash_commands/AgentCommandCatalog.h"

#include "slash_commands/AgentCommandRows.h"

namespace {

using namespace AgentCommandRows;

// Row order is visible to callers, since AgentCommands::list returns the rows unsorted and ahead
// of the discovered ones. A name here also hides a discovered command of the same name: a project
// file review.md gives "review", which list drops because this table has that row. Names therefore
// carry no leading slash, as the discovered ones carry none.
QList<AgentCommand> claudeTable()
{
    // The rows model and effort both map to NativeCommand::model, so they differ in name,
    // description and hint but not in kind. A row without a last argument has no hint at all, not
    // an empty one.
    return {
        runs("clear", "Start a new session with empty context", "[name]"),
        runs("compact", "Free up context by summarising the conversation so far", "[instructions]"),
        native("model", "Choose the model and effort", NativeCommand::model, "[model]"),
        native("effort", "Set the effort level", NativeCommand::model, "[low|medium|high|xhigh|max]"),
        native("context", "See how full the context is", NativeCommand::context),
        native("usage", "Plan usage and limits", NativeCommand::usage),
        native("resume", "Resume a previous conversation", NativeCommand::resume, "[conversation id or search]"),
        runs("rename", "Rename this conversation", "[name]"),
        runs("init", "Create a CLAUDE.md with codebase documentation"),
        runs("review", "Review a pull request", "[PR]"),
        runs("security-review", "Security review of the pending changes"),
        screen("plan", "Turn on plan mode or view the current plan", "[open|description]"),
        runs("goal", "Set a goal Claude checks before stopping", "[condition|clear]"),
        runs("btw", "Ask a side question without interrupting", "[question]"),
        runs("subtask", "Send a subagent off with your full context", "<task>"),
        runs("fork", "Spawn a background agent with this conversation", "<directive>"),
        screen("branch", "Branch the conversation at this point", "[name]"),
        runs("rewind", "Restore code or conversation to an earlier point"),
        runs("recap", "One-line recap of this session"),
        runs("copy", "Copy Claude's last response", "[N]"),
        screen("export", "Export the conversation to a file or clipboard", "[filename]"),
        screen("diff", "View the changes made in this session"),
        runs("add-dir", "Add another working directory", "<path>"),
        runs("cd", "Move this session to another directory", "<path>"),
        screen("config", "Open settings", "[key=value]"),
        screen("permissions", "Manage allow and deny rules"),
        screen("memory", "Edit CLAUDE.md files and memory settings"),
        screen("mcp", "Manage MCP servers", "[reconnect|enable|disable <server>]"),
        screen("plugin", "Manage plugins"),
        runs("reload-plugins", "Activate pending plugin changes"),
        screen("skills", "List available skills"),
        runs("reload-skills", "Pick up skills changed on disk"),
        screen("hooks", "View hook configurations"),
        screen("output-style", "List output styles or switch to one", "[style]"),
        runs("autocompact", "Set how full context gets before summarising", "[auto|tokens]"),
        screen("statusline", "Set up the status line"),
        screen("ide", "Manage IDE integrations", "[open]"),
        screen("tasks", "Everything running in the background"),
        screen("workflows", "Browse running and completed workflows"),
        runs("list-agents", "List subagents and sessions you can message"),
        runs("background", "Send this session to the background", "[prompt]"),
        runs("stop", "Stop this background session"),
        screen("status", "Version, model, account and connection status"),
        screen("doctor", "Check the Claude Code installation"),
        screen("help", "Help and available commands"),
        screen("release-notes", "What's new in this version"),
        runs("insights", "Report analysing your Claude Code sessions"),
        screen("feedback", "Send feedback or report a bug", "[report]"),
        screen("install-github-app", "Set up Claude GitHub Actions"),
        runs("install-slack-app", "Install the Claude Slack app"),
        screen("privacy-settings", "View and update privacy settings"),
        screen("login", "Sign in to your Anthropic account"),
        runs("logout", "Sign out of your Anthropic account"),
        screen("upgrade", "Upgrade your plan"),
        screen("theme", "Change the terminal theme"),
        runs("exit", "Exit Claude Code (ends this agent)"),
    };
}

// The kind belongs to the pair of program and command, not to the name alone: resume is native in
// the Claude table and a screen here, while plan and diff are screens there and plain runs here. A
// row copied from one table to the other needs its builder checked.
QList<AgentCommand> codexTable()
{
    return {
        native("model", "Choose the model and reasoning effort", NativeCommand::model),
        runs("new", "Start a new chat"),
        runs("compact", "Summarise the conversation to free up context"),
        runs("recap", "Summarise the conversation now"),
        native("usage", "Account usage and limits", NativeCommand::usage),
        runs("status", "Session configuration and token usage"),
        screen("review", "Review changes and find issues"),
        screen("resume", "Resume a saved chat"),
        runs("fork", "Fork the current chat"),
        runs("side", "Start a side conversation in a temporary fork"),
        runs("init", "Create an AGENTS.md with instructions for Codex"),
        runs("plan", "Switch to plan mode"),
        runs("goal", "Set or view the goal for a long-running task", "[goal]"),
        runs("diff", "Show the git diff, including untracked files"),
        screen("mention", "Mention a file"),
        runs("copy", "Copy the last response"),
        runs("export", "Export the conversation as Markdown"),
        screen("worktree", "Continue in a new worktree"),
        runs("app", "Continue this session in the Codex app"),
        runs("archive", "Archive this session"),
        runs("cd", "Change the working directory", "<path>"),
        runs("pwd", "Show the working directory"),
        runs("mcp", "List MCP tools", "[verbose|login <name>]"),
        screen("apps", "Manage apps"),
        screen("plugins", "Browse plugins"),
        screen("statusline", "Choose what appears in the status line"),
        screen("theme", "Choose a syntax highlighting theme"),
        runs("ps", "List background terminals"),
        runs("clear", "Clear the screen and start a new chat"),
        screen("feedback", "Send logs to the maintainers"),
        runs("logout", "Log out of Codex"),
        runs("quit", "Exit Codex (ends this agent)"),
    };
}

// Keys are case-sensitive program ids. AgentCommands::canonicalId tests a name against them first
// and list looks up its rows with the result, so a program without a key here gets discovered
// commands only.
QHash<QString, QList<AgentCommand>> buildBuiltIns()
{
    QHash<QString, QList<AgentCommand>> tables{
        {QStringLiteral("claude"), claudeTable()},
        {QStringLiteral("codex"), codexTable()},
    };
    // The lists are implicitly shared by Qt, so inserting a table below shares its rows instead of
    // copying them.
    const auto& further = AgentCommandCatalog::researched();
    for (auto it = further.cbegin(); it != further.cend(); ++it) {
        // QHash::insert replaces the value of a key that is already there, so without this test a
        // researched table under "claude" or "codex" would push out the one above.
        if (!tables.contains(it.key())) {  // the first table of a shared key stays
            tables.insert(it.key(), it.value());
        }
    }
    return tables;
}

} // namespace

// The reference points to a static and stays valid until the process exits. A caller that wants to
// change rows takes a copy, as list does; the copy detaches at its first append and leaves the
// table as it was.
const QHash<QString, QList<AgentCommand>>& AgentCommandCatalog::builtIns()
{
    static const QHash<QString, QList<AgentCommand>> tables = buildBuiltIns();  // thread-safe one-time init
    return tables;
}
