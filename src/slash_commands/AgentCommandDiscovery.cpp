/*
 * Finds the slash commands kept on disk for one agent program, in the user's folders and, when its
 * path is absolute, in the project. discover() creates a Search, gather() chooses the folders by
 * program id, and the Markdown, TOML, skill and plugin readers append rows to the one list that
 * the Search owns. The order of folders in gather() decides conflicts, because discover() keeps
 * the first row of each name and sorts only afterwards. Nothing here reports an error: text that
 * cannot be read counts as empty, and the row then gets a fixed description.
 */
#include "slash_commands/AgentCommands.h"

#include "model/AgentProvider.h"
#include "platform/ConfigFolders.h"
#include "platform/RegularFile.h"
#include "platform/TextBlanks.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>
#include <utility>

// Discovery runs on the main thread while the user types "/", over files a cloned project may hold: every
// read is bounded and only regular files are opened.
namespace {

using Source = AgentCommand::Source;
using FrontMatter = QHash<QString, QString>;

// Counted in bytes, so the cut can fall inside the front matter. Keys read before the cut still
// count, but firstLine then sees a block that never closes and finds no body.
constexpr qsizetype headBytes = 8000;           // front matter and the first body line
constexpr qsizetype tomlBytes = 64 * 1024;
// JSON that is cut short does not parse and becomes an empty object, so a file above this size
// would lose all its entries, not just the last ones.
constexpr qsizetype settingsBytes = 4 * 1024 * 1024;  // Claude Code's own plugin list and settings
constexpr qsizetype filesPerFolder = 500;
constexpr qsizetype firstLineLength = 80;

// Code point order over UTF-16: surrogates move above U+E000..U+FFFF, where their scalars belong.
char32_t scalarRank(char16_t unit)
{
    // For example, U+1F600 starts with the unit 0xD83D, which ranks 0xF83D, while U+FF01 ranks
    // 0xF701. The emoji thus sorts after it, as its code point demands, though its raw unit is
    // smaller.
    if (unit >= 0xD800 && unit < 0xE000) {
        return unit + 0x2000;
    }
    return unit >= 0xE000 ? unit - 0x800 : unit;
}

// The first differing unit decides by rank; if one string is the beginning of the other, the
// shorter comes first, so "git" precedes "git:push". The order does not depend on the locale.
bool scalarLess(const QString& a, const QString& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y) {
            return scalarRank(x) < scalarRank(y);
        }
    }
    return a.size() < b.size();
}

// Treats `chars` as a set and removes its members from both ends in any mix. Text made up of them
// alone ends with start equal to end and gives an empty string.
QString trimChars(QStringView text, QStringView chars)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && chars.contains(text.at(start))) {
        ++start;
    }
    while (end > start && chars.contains(text.at(end - 1))) {
        --end;
    }
    return text.sliced(start, end - start).toString();
}

QString trimQuotes(QStringView text)
{
    return trimChars(text, u" \"'");
}

// A character split by the byte limit does not fail the read: fromUtf8 puts a replacement
// character in its place.
QString readText(const QString& path, qsizetype limit)
{
    return QString::fromUtf8(platform::RegularFile::readPrefix(path, limit).value_or(QByteArray()));
}

bool opensFrontMatter(const QString& text)
{
    return text.startsWith(QLatin1String("---"));
}

// Reads simple "key: value" lines up to the closing marker, not full YAML. Keys are lowercased and
// a repeated key takes its last value. A block is folded into one line: "description: >" followed
// by "  Fix" and "  it" gives "Fix it", and "|" is joined with spaces in the same way.
FrontMatter frontMatter(const QString& text)
{
    if (!opensFrontMatter(text)) {
        return {};
    }
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    FrontMatter values;
    std::optional<QString> pending;  // the key of a ">" or "|" block whose indented lines follow
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("---"))) {
            break;
        }
        // Tested before the search for a colon, so an indented "note: x" inside a block stays part
        // of its text instead of becoming a key.
        if (pending && (line.startsWith(u' ') || line.startsWith(u'\t'))) {
            const QString part = TextBlanks::trimmed(line).toString();
            QString& value = values[*pending];
            if (!part.isEmpty()) {
                value += (value.isEmpty() ? QString() : QStringLiteral(" ")) + part;
            }
            continue;
        }
        pending.reset();
        // Only the first colon splits, so "description: Run: all" keeps "Run: all" as its value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        const QString key = TextBlanks::trimmed(QStringView(line).first(colon)).toString().toLower();
        const QString value = trimQuotes(QStringView(line).sliced(colon + 1));
        static const QStringList blockMarks{QString(), QStringLiteral(">"), QStringLiteral(">-"), QStringLiteral("|"),
                                            QStringLiteral("|-")};
        // A bare "description:" counts as a block mark too, because its text may follow on
        // indented lines.
        if (blockMarks.contains(value)) {
            values[key] = QString();
            pending = key;
        } else {
            values[key] = value;
        }
    }
    // Removes keys that ended up without text, so that callers asking for a value with a default
    // get the default instead of an empty string.
    values.removeIf([](const auto& entry) { return entry.value().isEmpty(); });
    return values;
}

// Counts graphemes, so a cut never splits a surrogate pair or a letter from its accent. A line of
// 80 stays whole; one of 81 keeps its first 79 and gains an ellipsis, 80 in all.
QString cutToLength(const QString& line)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype count = 0;
    qsizetype cut = 0;
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        if (count == firstLineLength - 1) {
            cut = graphemes.position();
        }
        if (count > firstLineLength) {
            return line.first(cut) + QChar(0x2026);
        }
    }
    return line;
}

// The first line of the body, past a front matter block; a block never closed leaves no body.
std::optional<QString> firstLine(const QString& text)
{
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    qsizetype start = 0;
    if (opensFrontMatter(text)) {
        start = 1;
        while (start < lines.size() && !lines.at(start).startsWith(QLatin1String("---"))) {
            ++start;
        }
        // Steps over the closing marker. If there was none, start is now past the end, the loop
        // below does not run and the result is nullopt.
        ++start;
    }
    for (qsizetype i = start; i < lines.size(); ++i) {
        // Strips heading marks, so "## Deploy" gives "Deploy", while a line of "#" alone becomes
        // empty and is passed over like a "---" rule.
        const QString line = trimChars(lines.at(i), u"# ");
        if (!line.isEmpty() && line != QLatin1String("---")) {
            return cutToLength(line);
        }
    }
    return std::nullopt;
}

struct FoundFile {
    QString name;  // path relative to the folder, without the extension
    QString path;
};

// Regular files ending in "." + extension anywhere under `folder`, at most 500, sorted by name. Links to
// folders are not followed, so the walk stays inside the folder.
QList<FoundFile> files(const QString& folder, const QString& extension)
{
    QList<FoundFile> found;
    const QString ending = u'.' + extension;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (found.size() < filesPerFolder && it.hasNext()) {
        const QString path = it.next();
        // The ending is compared case-sensitively, so "NOTES.MD" is not taken for "md". Files that
        // fail this test do not count towards the limit of 500.
        if (!path.endsWith(ending) || !platform::RegularFile::exists(path)) {
            continue;
        }
        const QString relative = base.relativeFilePath(path);
        // For a folder "commands" holding git/push.md, the relative path has 11 characters and the
        // ending 3, which leaves "git/push".
        found.append({relative.first(relative.size() - ending.size()), path});
    }
    // Sorting follows the limit, so in a folder with more than 500 matches the ones kept are those
    // the iterator met first, not the first by name.
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return scalarLess(a.name, b.name); });
    return found;
}

// Turns subfolders into name parts, so "git/push" becomes "git:push".
QString colonName(QString name)
{
    return name.replace(u'/', u':');
}

// Adds one row for each file found. The description comes from the front matter, else from the
// first body line, else it is a fixed text; the argument hint stays unset when the front matter
// has none.
void markdownCommands(const QString& folder, const Source& source, const QString& prefix, QList<AgentCommand>& out)
{
    for (const FoundFile& file : files(folder, QStringLiteral("md"))) {
        const QString name = colonName(file.name);
        // Looks at the start of the whole relative name before the prefix is added: "_draft.md"
        // and all files under a top folder "_parts" are skipped, but "git/_x.md" is kept.
        if (name.startsWith(u'_')) {
            continue;
        }
        const QString head = readText(file.path, headBytes);
        const FrontMatter values = frontMatter(head);
        QString description = values.value(QStringLiteral("description"));
        if (description.isEmpty()) {
            description = firstLine(head).value_or(QStringLiteral("Custom command"));
        }
        const auto hint = values.constFind(QStringLiteral("argument-hint"));
        out.append({prefix + name, description, hint != values.cend() ? std::optional<QString>(*hint) : std::nullopt,
                    AgentCommand::Kind::runs(), source});
    }
}

// The value of the first line that begins with "description", unquoted; empty when there is none.
QString tomlDescription(const QString& text)
{
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // Matches the beginning of a line, not a parsed key, and the first match ends the search
        // even when it has no equals sign.
        if (TextBlanks::trimmed(line).startsWith(QLatin1String("description"))) {
            const qsizetype equals = line.indexOf(u'=');
            return equals < 0 ? QString() : trimQuotes(QStringView(line).sliced(equals + 1));
        }
    }
    return {};
}

// Rows from TOML files carry no hint, and unlike in markdownCommands a leading underscore does not
// exclude a file.
void tomlCommands(const QString& folder, QList<AgentCommand>& out)
{
    for (const FoundFile& file : files(folder, QStringLiteral("toml"))) {
        QString description = tomlDescription(readText(file.path, tomlBytes));
        if (description.isEmpty()) {
            description = QStringLiteral("Custom command");
        }
        out.append({colonName(file.name), description, std::nullopt, AgentCommand::Kind::runs(), Source::custom()});
    }
}

// Looks exactly one level down: an entry counts as a skill when it holds a SKILL.md. Its folder
// name serves as the command name unless the front matter gives another.
void skills(const QString& folder, const Source& source, const QString& prefix, QList<AgentCommand>& out)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                 QDir::NoSort);
    // Two folders may declare the same name in their front matter, and discover() keeps the first,
    // so a fixed order makes the same one win on each run.
    std::sort(entries.begin(), entries.end(), scalarLess);
    for (const QString& entry : entries) {
        const QString skillFile = folder + u'/' + entry + QStringLiteral("/SKILL.md");
        if (!platform::RegularFile::exists(skillFile)) {
            continue;
        }
        const FrontMatter values = frontMatter(readText(skillFile, headBytes));
        // Only the exact text "false" hides a skill; a missing key or another value leaves it
        // listed.
        if (values.value(QStringLiteral("user-invocable")) == QLatin1String("false")) {
            continue;
        }
        out.append({prefix + values.value(QStringLiteral("name"), entry),
                    values.value(QStringLiteral("description"), QStringLiteral("Skill")), std::nullopt,
                    AgentCommand::Kind::runs(), source});
    }
}

QJsonObject readJsonObject(const QString& path)
{
    const auto bytes = platform::RegularFile::readPrefix(path, settingsBytes);
    return bytes ? AgentCommands::jsonObject(*bytes) : QJsonObject();
}

// An empty array passes, so installedPlugins has to test for it before it takes the first install.
bool isListOfObjects(const QJsonValue& value)
{
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& item) { return item.isObject(); });
}

// "fmt@tools" gives "fmt". A key made only of "@" leaves no pieces and is returned whole.
QString pluginName(const QString& key)
{
    const QStringList pieces = key.split(u'@', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? key : pieces.first();
}

// Prefixes each row with the plugin's name, so commands/run.md of "fmt@tools" becomes "fmt:run".
// Commands are added before skills and therefore win when both give the same name.
void claudePlugins(const QString& config, QList<AgentCommand>& out)
{
    const QJsonObject installed = readJsonObject(config + QStringLiteral("/plugins/installed_plugins.json"));
    const QSet<QString> off =
        AgentCommands::switchedOff(readJsonObject(config + QStringLiteral("/settings.json")));
    for (const AgentCommands::Plugin& plugin : AgentCommands::installedPlugins(installed, off)) {
        markdownCommands(plugin.root + QStringLiteral("/commands"), Source::plugin(plugin.name), plugin.name + u':', out);
        skills(plugin.root + QStringLiteral("/skills"), Source::plugin(plugin.name), plugin.name + u':', out);
    }
}

// The folders one agent program keeps commands in, and what they hold.
class Search {
public:
    // A project path that is empty or relative is dropped here, after which project() returns no
    // folders and only the user's are searched.
    Search(const QString& home, const QString& project)
        : m_home(home), m_project(project.startsWith(u'/') ? std::optional<QString>(project) : std::nullopt)
    {
    }

    // Returns a list, not a string, so gather() can join folders with "+" and an absent project
    // simply adds nothing.
    [[nodiscard]] QStringList home(const QString& relative) const { return {m_home + u'/' + relative}; }
    [[nodiscard]] QStringList project(const QString& relative) const
    {
        return m_project ? QStringList{*m_project + u'/' + relative} : QStringList();
    }
    [[nodiscard]] QStringList both(const QString& relative) const { return home(relative) + project(relative); }

    void markdown(const QStringList& folders, const QString& prefix = {})
    {
        for (const QString& folder : folders) {
            markdownCommands(folder, Source::custom(), prefix, m_found);
        }
    }
    void toml(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            tomlCommands(folder, m_found);
        }
    }
    // Reads both formats of one folder before going on to the next, so a TOML command in the home
    // folder wins over a Markdown one of the same name in the project.
    void markdownThenToml(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            markdownCommands(folder, Source::custom(), {}, m_found);
            tomlCommands(folder, m_found);
        }
    }
    void skillFolders(const QStringList& folders, const QString& prefix = {})
    {
        for (const QString& folder : folders) {
            skills(folder, Source::skill(), prefix, m_found);
        }
    }
    void plugins(const QString& config) { claudePlugins(config, m_found); }

    // Gives out a mutable reference because discover() moves the rows out; the Search is not meant
    // to be read after that.
    [[nodiscard]] QList<AgentCommand>& found() { return m_found; }

private:
    QString m_home;
    std::optional<QString> m_project;
    QList<AgentCommand> m_found;
};

// Folders named earlier take precedence over later ones, so reordering a list changes which of two
// equally named commands survives. An id that matches no branch leaves the Search empty.
void gather(const QString& id, Search& s)
{
    const auto is = [&id](const char* name) { return id == QLatin1String(name); };
    const std::optional<AgentProvider> known = providerOfProgram(id);
    // An empty optional equals no provider, so ids unknown to providerOfProgram fall through to
    // the string comparisons.
    if (known == AgentProvider::claude) {
        const QString config = platform::ConfigFolders::claude();
        s.markdown(QStringList{config + QStringLiteral("/commands")} + s.project(QStringLiteral(".claude/commands")));
        s.skillFolders(QStringList{config + QStringLiteral("/skills")} + s.project(QStringLiteral(".claude/skills")));
        s.plugins(config);
    } else if (known == AgentProvider::codex) {
        const QString codex = platform::ConfigFolders::codex();
        // The prefix turns review.md into "prompts:review", which does not clash with the built-in
        // "review" and so is not hidden by it in list().
        s.markdown({codex + QStringLiteral("/prompts")}, QStringLiteral("prompts:"));
        s.skillFolders(QStringList{codex + QStringLiteral("/skills")} + s.both(QStringLiteral(".agents/skills"))
                       + s.project(QStringLiteral(".codex/skills")));
    } else if (is("gemini")) {
        s.toml(s.both(QStringLiteral(".gemini/commands")));
    } else if (is("qwen")) {
        s.markdownThenToml(s.both(QStringLiteral(".qwen/commands")));
    } else if (is("opencode")) {
        s.markdown(s.home(QStringLiteral(".config/opencode/command"))
                   + s.home(QStringLiteral(".config/opencode/commands"))
                   + s.project(QStringLiteral(".opencode/command")) + s.project(QStringLiteral(".opencode/commands")));
    } else if (is("cursor")) {
        s.markdown(s.both(QStringLiteral(".cursor/commands")));
        s.skillFolders(s.both(QStringLiteral(".cursor/skills")) + s.both(QStringLiteral(".agents/skills")));
    } else if (is("droid")) {
        s.markdown(s.both(QStringLiteral(".factory/commands")));
    } else if (is("copilot")) {
        s.skillFolders(s.home(QStringLiteral(".copilot/skills")) + s.project(QStringLiteral(".github/skills"))
                       + s.project(QStringLiteral(".claude/skills")) + s.project(QStringLiteral(".agents/skills")));
    } else if (is("kilo")) {
        s.markdown(s.home(QStringLiteral(".config/kilo/commands")) + s.project(QStringLiteral(".kilo/commands")));
    } else if (is("qodercli")) {
        s.markdown(s.both(QStringLiteral(".qoder/commands")));
        s.skillFolders(s.both(QStringLiteral(".qoder/skills")));
    } else if (is("letta")) {
        s.markdown(s.home(QStringLiteral(".letta/commands")) + s.project(QStringLiteral(".commands")));
    } else if (is("cline")) {
        s.markdown(s.home(QStringLiteral(".cline/data/workflows")) + s.home(QStringLiteral("Documents/Cline/Workflows"))
                   + s.project(QStringLiteral(".clinerules/workflows")));
    } else if (is("kiro")) {
        s.markdown(s.both(QStringLiteral(".kiro/prompts")));
        s.skillFolders(s.both(QStringLiteral(".kiro/skills")));
    } else if (is("kimi")) {
        s.skillFolders(s.both(QStringLiteral(".kimi/skills")) + s.both(QStringLiteral(".agents/skills")),
                       QStringLiteral("skill:"));
    } else if (is("devin")) {
        s.skillFolders(s.both(QStringLiteral(".agents/skills")) + s.home(QStringLiteral(".config/devin/skills"))
                       + s.project(QStringLiteral(".devin/skills")));
    }
}

// Choosing a command types its name into the agent: white space or control characters (line breaks among
// them) would type more than one word.
bool typable(const QString& name)
{
    // "git:push" passes; "git push", as a file named with a space would give, does not, and
    // neither does an empty name.
    return !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
}

} // namespace

// The leading "::" reaches the file-local function; the plain name would mean this function itself
// and recurse without end.
QHash<QString, QString> AgentCommands::frontMatter(const QString& head)
{
    return ::frontMatter(head);
}

std::optional<QString> AgentCommands::firstLine(const QString& head)
{
    return ::firstLine(head);
}

QString AgentCommands::tomlDescription(const QString& text)
{
    return ::tomlDescription(text);
}

// Bytes that do not parse, or whose top level is an array, give an empty object, so callers see
// missing keys and need no error path.
QJsonObject AgentCommands::jsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Returns the full keys set to false: {"a@x": false, "b@x": true} gives "a@x". A single value that
// is not a boolean voids the whole map, and then no plugin counts as switched off.
QSet<QString> AgentCommands::switchedOff(const QJsonObject& settings)
{
    const QJsonValue map = settings.value(QStringLiteral("enabledPlugins"));
    if (!map.isObject()) {
        return {};
    }
    QSet<QString> off;
    const QJsonObject plugins = map.toObject();
    for (auto it = plugins.begin(); it != plugins.end(); ++it) {
        if (!it.value().isBool()) {
            return {};
        }
        if (!it.value().toBool()) {
            off.insert(it.key());
        }
    }
    return off;
}

// Validates the whole map before using any of it: one value that is not a list of objects gives an
// empty result. Of each plugin only the first install is read, and one without a usable path is
// left out.
QList<AgentCommands::Plugin> AgentCommands::installedPlugins(const QJsonObject& installed, const QSet<QString>& off)
{
    const QJsonValue pluginsValue = installed.value(QStringLiteral("plugins"));
    if (!pluginsValue.isObject()) {
        return {};
    }
    const QJsonObject plugins = pluginsValue.toObject();
    if (!std::all_of(plugins.begin(), plugins.end(), isListOfObjects)) {
        return {};
    }
    QStringList keys = plugins.keys();
    // "fmt@x" and "fmt@y" share the short name "fmt" and thus the command prefix, so this order
    // settles whose command is kept.
    std::sort(keys.begin(), keys.end(), scalarLess);
    QList<Plugin> found;
    for (const QString& key : keys) {
        const QJsonArray installs = plugins.value(key).toArray();
        // `off` holds full keys, so switching off "fmt@x" does not affect "fmt@y".
        if (off.contains(key) || installs.isEmpty()) {
            continue;
        }
        const QJsonValue installPath = installs.first().toObject().value(QStringLiteral("installPath"));
        // Only an absolute path: a relative one would read folders under the app's working folder.
        if (!installPath.isString() || !installPath.toString().startsWith(u'/')) {
            continue;
        }
        found.append(Plugin{pluginName(key), installPath.toString()});
    }
    return found;
}

QList<AgentCommand> AgentCommands::discover(const QString& provider, const QString& project)
{
    Search search(QDir::homePath(), project);
    gather(provider, search);

    QList<AgentCommand> kept;
    QSet<QString> names;
    for (AgentCommand& command : search.found()) {
        if (typable(command.name) && !names.contains(command.name)) {
            // The name is recorded before the move below, which may leave command.name empty.
            names.insert(command.name);
            kept.append(std::move(command));
        }
    }
    // Runs after duplicates are gone: sorting earlier would lose the folder order that decides
    // between them. With unique names the unstable std::sort has just one possible result.
    std::sort(kept.begin(), kept.end(),
              [](const AgentCommand& a, const AgentCommand& b) { return scalarLess(a.name, b.name); });
    return kept;
}
