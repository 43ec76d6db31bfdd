#include "model/HerdrMachine.h"

#include "model/HerdrProtocol.h"
#include "model/SavedMachineList.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

constexpr qsizetype executableSizeLimit = 4'096;

const QString invalidIdentity = QStringLiteral("Invalid saved SSH machine identity.");
const QString invalidAddress = QStringLiteral("Invalid saved SSH address.");

// Whether any scalar is a control or format character (or half of a broken surrogate pair).
bool hasControlOrFormat(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate) {
            return true;
        }
    }
    return false;
}

// A value that may stand on a command line by itself: not empty, no leading "-", no control characters.
bool safe(const QString& text) { return HerdrProtocol::isSafeIdentifier(text) && !hasControlOrFormat(text); }

// ssh destinations reach the user's own ssh configuration, where "%h" may be expanded into a shell
// command (ProxyCommand, Match exec): a destination must not carry blanks or shell syntax.
bool plainDestinationText(const QString& text)
{
    static const QString shellSyntax = QStringLiteral("'\"`$;&|<>(){}*?!\\");
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c.isSpace() || shellSyntax.contains(c); });
}

// scp reads a plain "[user@]host" target up to its first ":", so a bare IPv6 host is bracketed and any
// other ":" is refused rather than sent as part of the path.
std::optional<QString> bareCopyHost(const QString& target)
{
    const qsizetype at = target.lastIndexOf(QLatin1Char('@'));
    const QString user = at < 0 ? QString() : target.left(at + 1);
    const QString name = target.mid(at + 1);
    if (user.contains(QLatin1Char(':'))) {
        return std::nullopt;
    }
    if (!name.contains(QLatin1Char(':'))) {
        return target;
    }
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))
        && QHostAddress(name.mid(1, name.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol) {
        return target;
    }
    if (QHostAddress(name).protocol() == QAbstractSocket::IPv6Protocol) {
        return user + QLatin1Char('[') + name + QLatin1Char(']');
    }
    return std::nullopt;
}

// An "ssh://" target must name a host, and neither the user nor the host may read as an option.
bool usableTarget(const QString& target)
{
    if (!safe(target) || !plainDestinationText(target)) {
        return false;
    }
    if (!target.startsWith(QLatin1String("ssh://"))) {
        return true;
    }
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && !url.host().startsWith(QLatin1Char('-'))
           && !url.userName().startsWith(QLatin1Char('-'));
}

std::optional<QString> requiredText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

Failure unreadableList(qsizetype index, const QString& what)
{
    return HerdrProtocol::failure(
        QStringLiteral("The saved machine list could not be read: record %1 lacks %2.").arg(index + 1).arg(what));
}

// One record of the reply: every key present with its type, others ignored.
Result<HerdrMachine> decodeMachine(const QJsonValue& value, qsizetype index)
{
    if (!value.isObject()) {
        return unreadableList(index, QStringLiteral("the form of an object"));
    }
    const QJsonObject object = value.toObject();
    HerdrMachine machine;
    const std::pair<const char*, QString*> texts[] = {
        {"id", &machine.id}, {"label", &machine.label}, {"target", &machine.target}, {"session", &machine.session}};
    for (const auto& [key, field] : texts) {
        const auto text = requiredText(object, key);
        if (!text) {
            return unreadableList(index, QStringLiteral("a text \"%1\"").arg(QLatin1String(key)));
        }
        *field = *text;
    }
    const QJsonValue enabled = object.value(QLatin1String("enabled"));
    if (!enabled.isBool()) {
        return unreadableList(index, QStringLiteral("a true or false \"enabled\""));
    }
    machine.enabled = enabled.toBool();
    return machine;
}

std::optional<HerdrMachine::Metadata> usableMetadata(const HerdrMachine::Metadata& metadata)
{
    if (metadata.executable.toUtf8().size() > executableSizeLimit
        || !HerdrMachine::absoluteRemotePath(metadata.executable)) {
        return std::nullopt;
    }
    if (metadata.os == QLatin1String("windows")) {
        return metadata;
    }
    if (metadata.os != QLatin1String("linux") && metadata.os != QLatin1String("macos")) {
        return std::nullopt;
    }
    // A mise shim needs the user's shell set-up to find its tool; ssh runs no such set-up.
    if (!metadata.executable.startsWith(QLatin1Char('/'))
        || metadata.executable.endsWith(QLatin1String("/mise/shims/herdr"))) {
        return std::nullopt;
    }
    return metadata;
}

// The Windows command-line form of one argument, as the C runtime splits it back.
QString windowsQuoted(const QString& argument)
{
    QString quoted(QLatin1Char('"'));
    qsizetype backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
        }
        backslashes = 0;
        quoted += c;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

// PowerShell ends a single-quoted string at any of ' and U+2018 to U+201B, so each is doubled.
QString powerShellQuoted(const QString& text)
{
    QString quoted(QLatin1Char('\''));
    for (const QChar c : text) {
        if (c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B)) {
            quoted += c;
        }
        quoted += c;
    }
    return quoted + QLatin1Char('\'');
}

// cmd.exe, the login shell of a Windows ssh server by default, acts on these even inside the script's
// quotes (a " of the value ends them): where no metadata says the machine is POSIX, no value may hold one.
bool cmdSafe(const QString& text)
{
    static const QString cmdSyntax = QStringLiteral("\"%&|<>^");
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return cmdSyntax.contains(c); });
}

// PowerShell ends a single-quoted string at U+2018 to U+201B as at '.
constexpr char16_t firstCurlyQuote = 0x2018;
constexpr char16_t lastCurlyQuote = 0x201B;

// The script that sh runs on a POSIX machine. The remote login shell reads the command first, and it may
// not be a POSIX shell: inside single quotes fish still reads \\ and \', csh takes no line break, and
// PowerShell ends the quotes at U+2018 to U+201B too. So the script holds none of these quotes, no line
// break and no backslash before a backslash or quote; values are double-quoted for sh, and those
// characters come from variables the script sets first.
class RemoteScript final {
public:
    QString quoted(const QString& text)
    {
        QString quoted(QLatin1Char('"'));
        for (const QChar c : text) {
            if (c.unicode() >= firstCurlyQuote && c.unicode() <= lastCurlyQuote) {
                m_curly[c.unicode() - firstCurlyQuote] = true;
                quoted += QStringLiteral("${%1}").arg(curlyVariable(c.unicode()));
            } else if (c == QLatin1Char('\\')) {
                m_backslash = true;
                quoted += QStringLiteral("${_b}");
            } else if (c == QLatin1Char('\'')) {
                m_quote = true;
                quoted += QStringLiteral("${_q}");
            } else if (c == QLatin1Char('\n')) {
                m_newline = true;
                quoted += QStringLiteral("${_n}");
            } else if (c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`')) {
                quoted += QLatin1Char('\\');
                quoted += c;
            } else {
                quoted += c;
            }
        }
        return quoted + QLatin1Char('"');
    }

    QString joined(const QStringList& arguments)
    {
        QStringList words;
        for (const QString& argument : arguments) {
            words.append(quoted(argument));
        }
        return words.join(QLatin1Char(' '));
    }

    // "/bin/sh -c" and the script in single quotes, with the variables it uses set first.
    [[nodiscard]] QString command(const QString& body) const
    {
        QString prelude;
        if (m_backslash) {
            prelude += QStringLiteral("_b=$(printf %b \"\\0134\"); ");
        }
        if (m_quote) {
            prelude += QStringLiteral("_q=$(printf %b \"\\047\"); ");
        }
        if (m_newline) {
            prelude += QStringLiteral("_n=$(printf %b \"\\012.\"); _n=${_n%.}; ");
        }
        for (char16_t quote = firstCurlyQuote; quote <= lastCurlyQuote; ++quote) {
            if (m_curly[quote - firstCurlyQuote]) {
                // UTF-8: E2 80 98 to E2 80 9B.
                prelude += QStringLiteral("%1=$(printf %b \"\\0342\\0200\\0%2\"); ")
                               .arg(curlyVariable(quote))
                               .arg(0230 + (quote - firstCurlyQuote), 0, 8);
            }
        }
        return QStringLiteral("/bin/sh -c '") + prelude + body + QLatin1Char('\'');
    }

private:
    static QString curlyVariable(char16_t quote) { return QStringLiteral("_u%1").arg(int(quote), 0, 16); }

    bool m_backslash = false;
    bool m_quote = false;
    bool m_newline = false;
    std::array<bool, lastCurlyQuote - firstCurlyQuote + 1> m_curly{};
};

} // namespace

// ---- Records ----
// SavedMachineList's readers live here, beside the record rules they share with HerdrMachine.

bool SavedMachineList::usableTarget(const QString& target) { return ::usableTarget(target); }

Result<SavedMachineList::Listing> SavedMachineList::read(const QByteArray& reply)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError) {
        return Failure{QStringLiteral("QJsonParseError"), static_cast<int>(error.error),
                       QStringLiteral("The saved machine list could not be read as JSON (%1 at byte %2).")
                           .arg(error.errorString())
                           .arg(error.offset)};
    }
    if (!document.isArray()) {
        return HerdrProtocol::failure(QStringLiteral("The saved machine list could not be read: it is not a list."));
    }
    const QJsonArray records = document.array();
    QList<HerdrMachine> decoded;
    decoded.reserve(records.size());
    QHash<QString, int> idCounts;
    for (qsizetype index = 0; index < records.size(); ++index) {
        Result<HerdrMachine> machine = decodeMachine(records.at(index), index);
        if (!machine) {
            return machine.failure();
        }
        ++idCounts[machine->id];
        decoded.append(std::move(machine).value());
    }
    Listing listing;
    for (const HerdrMachine& machine : std::as_const(decoded)) {
        // A repeated id leaves every record of it out: which one Herdr means is unknown.
        if (idCounts.value(machine.id) != 1 || !safe(machine.id) || !usableTarget(machine.target)
            || !safe(machine.session) || machine.label.isEmpty()) {
            listing.skipped = invalidIdentity;
            continue;
        }
        listing.machines.append(machine);
    }
    return listing;
}

Result<QList<HerdrMachine>> HerdrMachine::parse(const QByteArray& reply)
{
    Result<SavedMachineList::Listing> listing = SavedMachineList::read(reply);
    if (!listing) {
        return listing.failure();
    }
    if (listing->skipped) {
        return HerdrProtocol::failure(*listing->skipped);
    }
    return std::move(listing).value().machines;
}

std::optional<HerdrMachine::Metadata> HerdrMachine::metadata(const QByteArray& bytes) const
{
    const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
    const QJsonValue version = stored.value(QLatin1String("version"));
    const QJsonValue metadata = stored.value(QLatin1String("metadata"));
    const auto storedTarget = requiredText(stored, "target");
    const auto storedSession = requiredText(stored, "session");
    const auto os = requiredText(metadata.toObject(), "os");
    const auto executable = requiredText(metadata.toObject(), "executable");
    if (!version.isDouble() || version.toDouble() != 1.0 || !metadata.isObject() || !storedTarget || !storedSession
        || !os || !executable) {
        return std::nullopt;
    }
    if (*storedTarget != target || *storedSession != session) {
        return std::nullopt;
    }
    return usableMetadata(Metadata{*os, *executable});
}

// ---- Command lines ----

QString HerdrMachine::shellQuoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QStringList HerdrMachine::sshOptions(const Access& access)
{
    QStringList options{QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                        QStringLiteral("-o"), QStringLiteral("ConnectTimeout=10"),
                        QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
                        QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=4")};
    if (!access.controlPath) {
        return options;
    }
    // "no": use a connection Herdr already shares there, never open one.
    options << QStringLiteral("-o") << QStringLiteral("ControlMaster=no") << QStringLiteral("-o")
            << QStringLiteral("ControlPath=") + *access.controlPath;
    return options;
}

QStringList HerdrMachine::remoteArguments(const QStringList& arguments, const Access& access) const
{
    const std::optional<Metadata>& metadata = access.metadata;
    QString command;
    if (metadata && metadata->os == QLatin1String("windows")) {
        command = windowsCommand(metadata->executable, arguments);
    } else {
        RemoteScript script;
        const QString argumentText = script.joined(arguments);
        QString body;
        if (metadata) {
            body = QStringLiteral("exec ") + script.quoted(metadata->executable) + QLatin1Char(' ') + argumentText;
        } else {
            body = QStringLiteral("if command -v herdr >/dev/null 2>&1; then exec herdr ") + argumentText
                   + QStringLiteral("; elif [ -x \"$HOME/.local/bin/herdr\" ]; then exec \"$HOME/.local/bin/herdr\" ")
                   + argumentText
                   + QStringLiteral("; else echo \"Herdr is not available on the saved machine\" >&2; exit 127; fi");
        }
        command = script.command(body);
    }
    QStringList result{QStringLiteral("-T")};
    result << sshOptions(access) << QStringLiteral("--") << target << command;
    return result;
}

Result<QStringList> HerdrMachine::streamArguments(const QString& terminal, int cols, int rows,
                                                  const Access& access) const
{
    if (!safe(terminal)) {
        return HerdrProtocol::failure(QStringLiteral("The agent reported a terminal identifier that cannot be used."));
    }
    // The ids from outside that reach a remote command line all pass here (the other commands carry only
    // our own words), so here the login shell that may be cmd.exe is kept from reading them.
    if (!access.metadata) {
        if (!cmdSafe(terminal)) {
            return HerdrProtocol::failure(QStringLiteral("The agent reported a terminal identifier that cannot be used."));
        }
        if (!cmdSafe(session)) {
            return HerdrProtocol::failure(invalidIdentity);
        }
    }
    const QStringList arguments{QStringLiteral("--session"), session,          QStringLiteral("terminal"),
                                QStringLiteral("session"),   QStringLiteral("control"), terminal,
                                QStringLiteral("--cols"),    QString::number(cols),     QStringLiteral("--rows"),
                                QString::number(rows)};
    return remoteArguments(arguments, access);
}

QString HerdrMachine::windowsCommand(const QString& executable, const QStringList& arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments) {
        quoted.append(windowsQuoted(argument));
    }
    const QString script = QStringLiteral("$p = Start-Process -FilePath ") + powerShellQuoted(executable)
                           + QStringLiteral(" -ArgumentList ") + powerShellQuoted(quoted.join(QLatin1Char(' ')))
                           + QStringLiteral(" -NoNewWindow -PassThru -ErrorAction Stop; $null = $p.Handle; "
                                            "$p.WaitForExit(); exit $p.ExitCode");
    QByteArray utf16;
    utf16.reserve(script.size() * 2);
    for (const QChar unit : script) {
        utf16.append(static_cast<char>(unit.unicode() & 0xFF));
        utf16.append(static_cast<char>(unit.unicode() >> 8));
    }
    return QStringLiteral("powershell.exe -NoLogo -NoProfile -NonInteractive -EncodedCommand ")
           + QString::fromLatin1(utf16.toBase64());
}

bool HerdrMachine::absoluteRemotePath(const QString& path)
{
    if (path.isEmpty() || hasControlOrFormat(path)) {
        return false;
    }
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("\\\\"))) {
        return true;
    }
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    return drive.match(path).hasMatch();
}

Result<QStringList> HerdrMachine::uploadArguments(const QString& source, const QString& destination,
                                                  const Access& access) const
{
    if (!absoluteRemotePath(destination)) {
        return HerdrProtocol::failure(QStringLiteral("Enter an absolute remote file path."));
    }
    // "-s": the SFTP protocol hands the path over as data, so no remote shell reads it.
    QStringList options{QStringLiteral("-s")};
    options << sshOptions(access);
    QString host = target;
    if (!target.startsWith(QLatin1String("ssh://"))) {
        const std::optional<QString> bare = bareCopyHost(target);
        if (!bare) {
            return HerdrProtocol::failure(invalidAddress);
        }
        host = *bare;
    } else {
        const QUrl url(target, QUrl::StrictMode);
        const QString name = url.host();
        if (!url.isValid() || name.isEmpty() || !url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':'))
            || name.startsWith(QLatin1Char('-')) || url.userName().startsWith(QLatin1Char('-'))) {
            return HerdrProtocol::failure(invalidAddress);
        }
        const bool literal = name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('['));
        host = (literal ? QLatin1Char('[') + name + QLatin1Char(']') : name);
        if (!url.userName().isEmpty()) {
            host = url.userName() + QLatin1Char('@') + host;
        }
        if (!plainDestinationText(host) || hasControlOrFormat(host)) {
            return HerdrProtocol::failure(invalidAddress);
        }
        if (url.port() >= 0) {
            options << QStringLiteral("-P") << QString::number(url.port());
        }
    }
    QString remotePath = destination;
    remotePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An absolute local path can never be read as an option or as "host:path".
    const QString local = QFileInfo(source).absoluteFilePath();
    options << QStringLiteral("--") << local << host + QLatin1Char(':') + remotePath;
    return options;
}
