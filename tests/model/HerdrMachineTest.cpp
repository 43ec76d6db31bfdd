#include "model/HerdrMachine.h"
#include "model/SavedMachineList.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

const QString invalidIdentity = "Invalid saved SSH machine identity.";

QByteArray record(const QString& id, const QString& target = "me@mini", const QString& session = "default",
                  const QString& label = "Mini", bool enabled = true)
{
    return QJsonDocument(QJsonObject{
                             {"id", id}, {"label", label}, {"target", target}, {"session", session}, {"enabled", enabled}})
        .toJson(QJsonDocument::Compact);
}

QByteArray list(const QList<QByteArray>& records) { return "[" + records.toList().join(',') + "]"; }

const HerdrMachine mini{"m1", "Mini", "me@mini", "default", true};

QByteArray storedMetadata(const QString& os, const QString& executable, int version = 1,
                          const QString& target = "me@mini", const QString& session = "default")
{
    return QJsonDocument(QJsonObject{{"version", version},
                                     {"target", target},
                                     {"session", session},
                                     {"metadata", QJsonObject{{"os", os}, {"executable", executable}}},
                                     {"extra", "ignored"}})
        .toJson(QJsonDocument::Compact);
}

// What the engine hands over for `mini` when Herdr's client cached this file, with no shared connection.
HerdrMachine::Access cached(const QString& os, const QString& executable)
{
    return {mini.metadata(storedMetadata(os, executable)), std::nullopt};
}

const QStringList baseOptions{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o", "ServerAliveInterval=15",
                              "-o", "ServerAliveCountMax=4"};

} // namespace

// ---- The machine list ----

TEST(HerdrMachine, ParseReadsRecordsInOrder)
{
    const auto machines =
        HerdrMachine::parse(list({record("m1", "me@mini", "default", "-Mini"), record("m2", "ssh://me@[::1]:2222", "s",
                                                                                     "Box", false)}));
    ASSERT_TRUE(machines) << machines.error().toStdString();
    ASSERT_EQ(machines->size(), 2);
    EXPECT_EQ(machines->at(0), (HerdrMachine{"m1", "-Mini", "me@mini", "default", true}));
    EXPECT_EQ(machines->at(1), (HerdrMachine{"m2", "Box", "ssh://me@[::1]:2222", "s", false}));
    EXPECT_TRUE(HerdrMachine::parse("[]"));
    EXPECT_TRUE(HerdrMachine::parse("[]")->isEmpty());
}

TEST(HerdrMachine, ParseRefusesUnusableIdentitiesWhole)
{
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"same id twice", list({record("m1"), record("m1", "other@host", "s2", "Other", false)})},
        {"empty id", list({record("m1"), record("")})},
        {"id as an option", list({record("-oProxyCommand=x")})},
        {"target as an option", list({record("m1", "-oProxyCommand=touch /tmp/x")})},
        {"empty target", list({record("m1", "")})},
        {"target with a blank", list({record("m1", "me@mini -v")})},
        {"target with shell syntax", list({record("m1", "mini;touch$IFS/tmp/x")})},
        {"target with a line feed", list({record("m1", "mini\nx")})},
        {"address host as an option", list({record("m1", "ssh://-oProxyCommand=x/")})},
        {"session as an option", list({record("m1", "me@mini", "--help")})},
        {"session with a tab", list({record("m1", "me@mini", "a\tb")})},
        {"session with a format character", list({record("m1", "me@mini", QString("a") + QChar(0x200B) + "b")})},
        {"id with a bidi override", list({record(QString("m") + QChar(0x202E) + "1")})},
        {"empty label", list({record("m1", "me@mini", "default", "")})},
    };
    for (const auto& c : cases) {
        const auto machines = HerdrMachine::parse(c.reply);
        ASSERT_FALSE(machines) << c.name;
        EXPECT_EQ(machines.error(), invalidIdentity) << c.name;
    }
}

// The app's own reading leaves a bad record out with its sentence; every other machine stays.
TEST(HerdrMachine, ABadSavedRecordHidesNoOtherMachine)
{
    const QByteArray good = record("ok9", "me@ok", "default", "OK");
    const HerdrMachine kept{"ok9", "OK", "me@ok", "default", true};
    const HerdrMachine m1{"m1", "Mini", "me@mini", "default", true};
    const struct {
        const char* name;
        QList<QByteArray> records;
        QList<HerdrMachine> machines;
    } cases[] = {
        {"address Herdr saved from a typed one", {record("m1", "me@host!"), good}, {kept}},
        {"same id twice", {record("m1"), good, record("m1", "other@host", "s2", "Other", false)}, {kept}},
        {"empty id", {record("m1"), record(""), good}, {m1, kept}},
        {"id as an option", {good, record("-oProxyCommand=x")}, {kept}},
        {"target as an option", {record("m1", "-oProxyCommand=touch /tmp/x"), good}, {kept}},
        {"target with shell syntax", {record("m1", "mini;touch$IFS/tmp/x"), good}, {kept}},
        {"session as an option", {record("m1", "me@mini", "--help"), good}, {kept}},
        {"id with a bidi override", {record(QString("m") + QChar(0x202E) + "1"), good}, {kept}},
        {"empty label", {record("m1", "me@mini", "default", ""), good}, {kept}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listing = SavedMachineList::read(list(c.records));
        ASSERT_TRUE(listing) << listing.error().toStdString();
        EXPECT_EQ(listing->machines, c.machines);
        EXPECT_EQ(listing->skipped, invalidIdentity);
        EXPECT_FALSE(HerdrMachine::parse(list(c.records))) << "the strict reader still refuses it";
    }
    const auto clean = SavedMachineList::read(list({record("m1"), good}));
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->machines, (QList<HerdrMachine>{m1, kept}));
    EXPECT_EQ(clean->skipped, std::nullopt);
    EXPECT_FALSE(SavedMachineList::read("[1]")) << "a reply that is not a list of records still fails whole";
}

TEST(HerdrMachine, ParseFailsOnMalformedRecordsWithASentence)
{
    const QByteArray cases[] = {
        "not json",
        "{\"machines\":[]}",
        "[1]",
        R"([{"id":"m1","label":"Mini","target":"mini","session":"s"}])",
        R"([{"id":"m1","label":"Mini","target":"mini","session":"s","enabled":"true"}])",
        R"([{"id":7,"label":"Mini","target":"mini","session":"s","enabled":true}])",
    };
    for (const QByteArray& reply : cases) {
        const auto machines = HerdrMachine::parse(reply);
        ASSERT_FALSE(machines) << reply.toStdString();
        EXPECT_NE(machines.error(), invalidIdentity) << reply.toStdString();
        EXPECT_TRUE(machines.error().endsWith('.')) << machines.error().toStdString();
    }
}

// ---- The metadata cache ----

TEST(HerdrMachine, UnusableMetadataCountsAsAbsent)
{
    const struct {
        const char* name;
        QByteArray contents;
        bool usable;
    } cases[] = {
        {"version 2", storedMetadata("linux", "/usr/bin/herdr", 2), false},
        {"target differs in case", storedMetadata("linux", "/usr/bin/herdr", 1, "Me@Mini"), false},
        {"other session", storedMetadata("linux", "/usr/bin/herdr", 1, "me@mini", "other"), false},
        {"mise shim", storedMetadata("linux", "/home/me/.local/share/mise/shims/herdr"), false},
        {"mise shim on macOS", storedMetadata("macos", "/Users/me/mise/shims/herdr"), false},
        {"windows drive path", storedMetadata("windows", "C:\\Tools\\herdr.exe"), true},
        {"windows network path", storedMetadata("windows", "\\\\server\\tools\\herdr.exe"), true},
        {"linux with a drive path", storedMetadata("linux", "C:\\Tools\\herdr.exe"), false},
        {"unknown system", storedMetadata("freebsd", "/usr/bin/herdr"), false},
        {"relative executable", storedMetadata("linux", "bin/herdr"), false},
        {"executable with a line feed", storedMetadata("linux", "/usr/bin/herdr\n"), false},
        {"executable over 4,096 bytes", storedMetadata("linux", "/" + QString(4'096, 'x')), false},
        {"executable of 4,096 bytes", storedMetadata("linux", "/" + QString(4'095, 'x')), true},
        {"not JSON", "{", false},
        {"metadata missing", R"({"version":1,"target":"me@mini","session":"default"})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mini.metadata(c.contents).has_value(), c.usable) << c.name;
    }
    EXPECT_EQ(mini.metadata(storedMetadata("linux", "/usr/local/bin/herdr")),
              (HerdrMachine::Metadata{"linux", "/usr/local/bin/herdr"}));
}

// ---- ssh options ----

TEST(HerdrMachine, AControlPathUsesTheSharedConnectionOnly)
{
    EXPECT_EQ(HerdrMachine::sshOptions({}), baseOptions);
    const HerdrMachine::Access shared{std::nullopt, "/tmp/hssh-1000/abc-%C"};
    const QStringList sharedOptions{"-o", "ControlMaster=no", "-o", "ControlPath=/tmp/hssh-1000/abc-%C"};
    EXPECT_EQ(HerdrMachine::sshOptions(shared), baseOptions + sharedOptions);
    EXPECT_EQ(mini.remoteArguments({"agent", "list"}, shared).mid(1, 12), HerdrMachine::sshOptions(shared));
    EXPECT_EQ(mini.uploadArguments("/a", "/b", shared)->mid(1, 12), HerdrMachine::sshOptions(shared));
}

// ---- Remote command lines ----

TEST(HerdrMachine, RemoteArgumentsRunTheCachedExecutable)
{
    const HerdrMachine::Access access = cached("linux", "/usr/local/bin/herdr");
    const QStringList arguments = mini.remoteArguments({"agent", "list"}, access);
    const QStringList expected = QStringList{"-T"} + baseOptions
                             + QStringList{"--", "me@mini",
                                           "/bin/sh -c 'exec \"/usr/local/bin/herdr\" \"agent\" \"list\"'"};
    EXPECT_EQ(arguments, expected);
}

// Whatever the remote login shell, the command it reads is one single-quoted word with no single quote,
// no line break and no backslash before a backslash or quote inside; sh gets those from variables.
TEST(HerdrMachine, RemoteCommandsHoldNothingALoginShellReadsInsideSingleQuotes)
{
    const HerdrMachine::Access access = cached("linux", "/opt/it's/herdr");
    const struct {
        QString argument;
        QString quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a'b", "\"a${_q}b\""},
        {"back\\slash", "\"back${_b}slash\""},
        {"x\\'y", "\"x${_b}${_q}y\""},
        {"two\nlines", "\"two${_n}lines\""},
        {"$HOME `id` \"q\"", "\"\\$HOME \\`id\\` \\\"q\\\"\""},
        {QString::fromUtf8("\u2018a\u2019b\u201ac\u201b"), "\"${_u2018}a${_u2019}b${_u201a}c${_u201b}\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const QString command = mini.remoteArguments({c.argument}, access).last();
        ASSERT_TRUE(command.startsWith("/bin/sh -c '")) << command.toStdString();
        ASSERT_TRUE(command.endsWith("\"" + QString("/opt/it${_q}s/herdr") + "\" " + c.quoted + "'")) << command.toStdString();
        const QString inner = command.mid(12).chopped(1);
        EXPECT_FALSE(inner.contains('\'')) << inner.toStdString();
        EXPECT_FALSE(std::any_of(inner.cbegin(), inner.cend(), [](QChar c) { return c.unicode() >= 0x2018 && c.unicode() <= 0x201B; }))
            << inner.toStdString();
        EXPECT_FALSE(inner.contains('\n')) << inner.toStdString();
        EXPECT_FALSE(inner.contains("\\\\")) << inner.toStdString();
    }
}

TEST(HerdrMachine, RemoteArgumentsFallBackWithoutMetadata)
{
    const HerdrMachine::Access access;
    const QString script = "if command -v herdr >/dev/null 2>&1; then exec herdr ; elif [ -x \"$HOME/.local/bin/herdr\" ]; "
                           "then exec \"$HOME/.local/bin/herdr\" ; else echo \"Herdr is not available on the saved "
                           "machine\" >&2; exit 127; fi";
    const QStringList arguments = mini.remoteArguments({}, access);
    ASSERT_EQ(arguments.size(), 12);
    EXPECT_EQ(arguments.mid(9, 2), QStringList({"--", "me@mini"}));
    EXPECT_EQ(arguments.last(), "/bin/sh -c '" + script + "'");
}

TEST(HerdrMachine, StreamArgumentsNameThePaneAndRefuseOptionLikeTerminals)
{
    const HerdrMachine::Access access = cached("linux", "/usr/bin/herdr");
    const auto stream = mini.streamArguments("t-1", 120, 40, access);
    ASSERT_TRUE(stream);
    EXPECT_EQ(*stream, mini.remoteArguments({"--session", "default", "terminal", "session", "control", "t-1", "--cols",
                                             "120", "--rows", "40"},
                                            access));
    for (const QString terminal : {"", "-x", "--help", "t\n1"}) {
        EXPECT_FALSE(mini.streamArguments(terminal, 80, 24, access)) << terminal.toStdString();
    }
}

TEST(HerdrMachine, WindowsCommandEncodesThePowerShellScript)
{
    const QString prefix = "powershell.exe -NoLogo -NoProfile -NonInteractive -EncodedCommand ";
    const auto script = [&](const QString& command) {
        EXPECT_TRUE(command.startsWith(prefix));
        const QByteArray bytes = QByteArray::fromBase64(command.mid(prefix.size()).toLatin1());
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    };
    const QString command = HerdrMachine::windowsCommand("C:\\Tools\\herdr.exe", {"agent", "it's"});
    // The exact bytes: UTF-16 little-endian, no byte-order mark, one Base64 line.
    EXPECT_EQ(command.mid(prefix.size()).left(24), "JABwACAAPQAgAFMAdABhAHIA");
    EXPECT_EQ(script(command), "$p = Start-Process -FilePath 'C:\\Tools\\herdr.exe' -ArgumentList '\"agent\" \"it''s\"' "
                               "-NoNewWindow -PassThru -ErrorAction Stop; $null = $p.Handle; $p.WaitForExit(); "
                               "exit $p.ExitCode");

    // Windows quoting, then PowerShell quoting of the joined list.
    const struct {
        QString argument;
        QString quoted;
    } cases[] = {
        {"a\"b", "\"a\\\"b\""},       {"end\\", "\"end\\\\\""},     {"a\\b", "\"a\\b\""},
        {"", "\"\""},                 {"x\\\\\"y", "\"x\\\\\\\\\\\"y\""}, {"sp ace", "\"sp ace\""},
        {"ü✓", "\"ü✓\""},
    };
    for (const auto& c : cases) {
        const QString expected = "$p = Start-Process -FilePath 'h' -ArgumentList '" + c.quoted
                                 + "' -NoNewWindow -PassThru -ErrorAction Stop; $null = $p.Handle; "
                                   "$p.WaitForExit(); exit $p.ExitCode";
        EXPECT_EQ(script(HerdrMachine::windowsCommand("h", {c.argument})), expected) << c.argument.toStdString();
    }
}

// PowerShell's reading of a single-quoted string that starts at `from`: any of ' and U+2018 to U+201B
// opens and closes it, and two of them in a row stand for the second. The string's value and the index
// after it; nothing when it does not start with a quote or never ends.
namespace {

std::optional<std::pair<QString, qsizetype>> powerShellString(const QString& script, qsizetype from)
{
    const auto quote = [](QChar c) { return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B); };
    if (from >= script.size() || !quote(script.at(from))) {
        return std::nullopt;
    }
    QString value;
    for (qsizetype index = from + 1; index < script.size(); ++index) {
        if (!quote(script.at(index))) {
            value += script.at(index);
        } else if (index + 1 < script.size() && quote(script.at(index + 1))) {
            value += script.at(++index);
        } else {
            return std::pair{value, index + 1};
        }
    }
    return std::nullopt;
}

} // namespace

TEST(HerdrMachine, PowerShellStringsEndOnlyWhereTheyShould)
{
    const QString prefix = "powershell.exe -NoLogo -NoProfile -NonInteractive -EncodedCommand ";
    const QString calc = QString(";Start-Process calc;");
    const QString hostile[] = {
        "x'" + calc + "'",
        QString("x") + QChar(0x2019) + calc + QChar(0x2019),
        QString("x") + QChar(0x2018) + calc + QChar(0x2018),
        QString("x") + QChar(0x201A) + calc + QChar(0x201B),
        QString(QChar(0x2019)) + QChar(0x2019) + "'",
        "plain",
    };
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        const QString executable = "C:\\Tools\\" + text + "\\herdr.exe";
        const QString command = HerdrMachine::windowsCommand(executable, {"--session", text});
        ASSERT_TRUE(command.startsWith(prefix));
        const QByteArray bytes = QByteArray::fromBase64(command.mid(prefix.size()).toLatin1());
        const QString script = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);

        const QString start = "$p = Start-Process -FilePath ";
        ASSERT_TRUE(script.startsWith(start));
        const auto file = powerShellString(script, start.size());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->first, executable);
        const QString middle = " -ArgumentList ";
        ASSERT_EQ(script.mid(file->second, middle.size()), middle) << script.toStdString();
        const auto list = powerShellString(script, file->second + middle.size());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->first, "\"--session\" \"" + text + "\"");
        EXPECT_EQ(script.mid(list->second), " -NoNewWindow -PassThru -ErrorAction Stop; $null = $p.Handle; "
                                            "$p.WaitForExit(); exit $p.ExitCode")
            << "nothing of the value runs";
    }
}

namespace {

// What cmd.exe acts on in the fallback script after our own prelude (whose quotes pair up): every "%"
// (variables expand inside quotes too) and, outside the double quotes it pairs up, "&", "|", "<", ">" and
// "^". Single quotes mean nothing to it.
QString cmdReading(const QString& command)
{
    const qsizetype body = command.indexOf(QLatin1String("if command -v herdr"));
    EXPECT_GE(body, 0) << command.toStdString();
    QString acted;
    bool quoted = false;
    for (const QChar c : command.mid(body)) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('%') || (!quoted && QStringLiteral("&|<>^").contains(c))) {
            acted += c;
        }
    }
    return acted;
}

const QString hostileIds[] = {
    "plain",
    "it's",
    "$(touch x)",
    "back\\slash",
    QString::fromUtf8("x\u2019;Start-Process calc;\u2019"),
    QString::fromUtf8("\u2018\u201a\u201b"),
    "a\"&calc&\"",
    "%PATH%",
    "x^&calc",
    "a|b",
    "<in",
    ">out",
    "100%",
};

} // namespace

// A Windows ssh server whose login shell is PowerShell reads "/bin/sh -c '…'" first: the single-quoted
// script must run to the end of the line whatever the ids hold, with or without metadata.
TEST(HerdrMachine, APowerShellLoginShellReadsTheScriptAsOneString)
{
    for (const bool posix : {false, true}) {
        const HerdrMachine::Access access =
            posix ? cached("linux", QString::fromUtf8("/opt/\u2019quoted\u2019/herdr")) : HerdrMachine::Access{};
        for (const QString& id : hostileIds) {
            SCOPED_TRACE((id + (posix ? " (linux)" : " (no metadata)")).toStdString());
            const QString command = mini.remoteArguments({"--session", id}, access).last();
            const QString start = "/bin/sh -c ";
            ASSERT_TRUE(command.startsWith(start)) << command.toStdString();
            const auto script = powerShellString(command, start.size());
            ASSERT_TRUE(script) << command.toStdString();
            EXPECT_EQ(script->second, command.size()) << "PowerShell would run " << command.mid(script->second).toStdString();
        }
    }
}

// Without metadata the login shell may be cmd.exe: a session or terminal id holding what it acts on is
// refused, and every id that is taken leaves its reading of the command line as a plain id's.
TEST(HerdrMachine, WithoutMetadataNoIdChangesWhatCmdReads)
{
    const HerdrMachine::Access access;
    const QString plain = cmdReading(mini.streamArguments("plain", 80, 24, access).value().last());
    for (const QString& id : hostileIds) {
        SCOPED_TRACE(id.toStdString());
        const bool cmdSyntax =
            std::any_of(id.cbegin(), id.cend(), [](QChar c) { return QStringLiteral("\"%&|<>^").contains(c); });
        const Result<QStringList> terminal = mini.streamArguments(id, 80, 24, access);
        HerdrMachine saved = mini;
        saved.session = id;
        const Result<QStringList> session = saved.streamArguments("t1", 80, 24, access);
        ASSERT_EQ(terminal.ok(), !cmdSyntax);
        ASSERT_EQ(session.ok(), !cmdSyntax);
        if (cmdSyntax) {
            EXPECT_EQ(terminal.error(), "The agent reported a terminal identifier that cannot be used.");
            EXPECT_EQ(session.error(), invalidIdentity);
            continue;
        }
        EXPECT_EQ(cmdReading(terminal->last()), plain);
        EXPECT_EQ(cmdReading(session->last()), plain);
    }

    // Where metadata says the machine is POSIX, sh alone reads the values.
    EXPECT_TRUE(mini.streamArguments("t|1&\"%^<>", 80, 24, cached("linux", "/usr/bin/herdr")));
}

TEST(HerdrMachine, WindowsMachinesGetPowerShell)
{
    const HerdrMachine::Access access = cached("windows", "C:\\Tools\\herdr.exe");
    const QStringList arguments = mini.remoteArguments({"agent", "list"}, access);
    EXPECT_EQ(arguments.last(), HerdrMachine::windowsCommand("C:\\Tools\\herdr.exe", {"agent", "list"}));
    EXPECT_FALSE(arguments.join(' ').contains("/bin/sh -c "));
}

// ---- Remote paths and uploads ----

TEST(HerdrMachine, AbsoluteRemotePath)
{
    const struct {
        QString path;
        bool absolute;
    } cases[] = {
        {"/", true},         {"C:/", true},      {"z:\\", true},    {"\\\\server\\share", true}, {"/tmp/a b", true},
        {"C:", false},       {"C:file", false},  {"~/x", false},    {"notes.txt", false},        {"", false},
        {"/tmp/a\n", false}, {"1:/x", false},    {"\\x", false},    {QString("/a") + QChar(0x202E), false},
        {"-x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HerdrMachine::absoluteRemotePath(c.path), c.absolute) << c.path.toStdString();
    }
}

TEST(HerdrMachine, UploadArguments)
{
    const HerdrMachine::Access access;
    HerdrMachine address = mini;
    address.target = "ssh://me@[::1]:2222";
    const auto upload = address.uploadArguments("/home/me/a.txt", "/srv/a.txt", access);
    ASSERT_TRUE(upload) << upload.error().toStdString();
    EXPECT_EQ(*upload, QStringList{"-s"} + baseOptions + QStringList({"-P", "2222", "--", "/home/me/a.txt", "me@[::1]:/srv/a.txt"}));

    const auto windows = mini.uploadArguments("/home/me/a.txt", "C:\\Users\\me\\a.txt", access);
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, QStringList{"-s"} + baseOptions + QStringList({"--", "/home/me/a.txt", "me@mini:C:/Users/me/a.txt"}));

    address.target = "ssh://box.local";
    EXPECT_EQ(address.uploadArguments("/a", "/b", access)->mid(9), (QStringList{"--", "/a", "box.local:/b"}));

    // scp reads a plain target up to its first ":": a bare IPv6 host is bracketed, other colons refused.
    const struct {
        QString target;
        QString remote;  // empty: refused
    } plain[] = {
        {"me@fe80::1", "me@[fe80::1]:/b"}, {"::1", "[::1]:/b"}, {"me@[::1]", "me@[::1]:/b"},
        {"box:22", ""},                    {"me:pw@box", ""},   {"me@box:x", ""},
    };
    for (const auto& c : plain) {
        address.target = c.target;
        const auto arguments = address.uploadArguments("/a", "/b", access);
        if (c.remote.isEmpty()) {
            ASSERT_FALSE(arguments) << c.target.toStdString();
            EXPECT_EQ(arguments.error(), "Invalid saved SSH address.");
        } else {
            ASSERT_TRUE(arguments) << c.target.toStdString();
            EXPECT_EQ(arguments->last(), c.remote);
        }
    }

    // A relative local name is made absolute, so it can be neither an option nor "host:path".
    const auto relative = mini.uploadArguments("-rf:x", "/b", access);
    ASSERT_TRUE(relative);
    EXPECT_TRUE(relative->at(10).startsWith('/')) << relative->at(10).toStdString();

    EXPECT_EQ(mini.uploadArguments("/a", "b.txt", access).error(), "Enter an absolute remote file path.");
    for (const QString target : {"ssh://me:secret@host", "ssh://me:@host", "ssh://", "ssh://me@", "ssh://-oProxyCommand=x",
                                 "ssh://-me@host", "ssh://host:port"}) {
        address.target = target;
        const auto refused = address.uploadArguments("/a", "/b", access);
        ASSERT_FALSE(refused) << target.toStdString();
        EXPECT_EQ(refused.error(), "Invalid saved SSH address.") << target.toStdString();
    }
}
