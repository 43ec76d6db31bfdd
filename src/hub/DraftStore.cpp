#include "hub/DraftStore.h"

#include "platform/ApplicationSupport.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFolder.h"
#include "platform/RegularFile.h"
#include "platform/SetAside.h"
#include "preferences/PreferenceKeys.h"
#include "preferences/SkelbrunePreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>

namespace {

const QString idKey = QStringLiteral("id");
const QString textKey = QStringLiteral("text");
constexpr platform::Millis saveDelay{500};
constexpr qsizetype maxFileBytes = 64 * 1024 * 1024;
// What a launch reads back of the copies earlier runs kept: a few, each of a size typed text reaches.
// More wait for a later launch.
constexpr qsizetype maxCopies = 8;
constexpr qsizetype maxCopyBytes = 16 * 1024 * 1024;

// What an earlier version saved in the preferences: its text values, and whether that was all of it.
struct EarlierDrafts {
    QHash<QString, QString> drafts;
    bool whole = true;
};

EarlierDrafts loadFromPreferences()
{
    const QVariant stored = SkelbrunePreferences::shared().value(PreferenceKeys::messageDrafts.key);
    if (!stored.isValid()) {
        return {};
    }
    if (stored.typeId() != QMetaType::QVariantMap) {
        return {{}, false};
    }
    EarlierDrafts earlier;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            earlier.drafts.insert(it.key(), it.value().toString());
        } else {
            earlier.whole = false;
        }
    }
    return earlier;
}

const QString terminalKey = QStringLiteral("terminal");
const QString providerKey = QStringLiteral("provider");

struct Line {
    QString key;
    QString text;
    std::optional<DraftStore::Identity> identity;
};

// One line: {"id": agent id, "text": draft}, with "terminal" and "provider" for an agent that has a
// terminal id; nothing when it is anything else. An earlier version's line has neither.
std::optional<Line> parseLine(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(idKey);
    const QJsonValue text = object.value(textKey);
    if (!id.isString() || !text.isString()) {
        return std::nullopt;
    }
    if (!object.contains(terminalKey)) {
        return Line{id.toString(), text.toString(), std::nullopt};
    }
    const QJsonValue terminal = object.value(terminalKey);
    const QJsonValue provider = object.value(providerKey);
    if (!terminal.isString() || !provider.isString()) {
        return std::nullopt;
    }
    const DraftStore::Identity identity{id.toString(), terminal.toString(), provider.toString()};
    return Line{identity.key(), text.toString(), identity};
}

// A draft kept under an agent's id alone, after the draft its identity holds: on a line of its own unless
// it begins one already.
QString joined(const QString& draft, const QString& more)
{
    if (draft.isEmpty() || more.isEmpty() || draft.endsWith(QLatin1Char('\n')) || more.startsWith(QLatin1Char('\n'))) {
        return draft + more;
    }
    return draft + QLatin1Char('\n') + more;
}

QString lengthPrefixed(const QString& text) { return QString::number(text.toUtf8().size()) + QLatin1Char(':') + text; }

const QString recoveryLabel = QStringLiteral("unsaved");

// Where recovery files are made, in order: beside the drafts file, else in the home folder, else in the
// runtime folder, which a full home's file system does not hold.
QString runtimeBase()
{
    const QString runtime = platform::runtimeFolder();
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/Drafts.jsonl");
}

QStringList recoveryBases()
{
    QStringList bases{DraftStore::filePath(), QDir::homePath() + QStringLiteral("/Skelbrune Drafts.jsonl")};
    if (const QString runtime = runtimeBase(); !runtime.isEmpty()) {
        bases << runtime;
    }
    return bases;
}

Failure writeFailure(const QString& reason) { return Failure{QStringLiteral("Skelbrune.Drafts"), 1, reason}; }

// "Drafts can't be saved: " and the reason, as the rest of a sentence.
QString problemSentence(const Failure& failure)
{
    QString reason = failure.message;
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toLower();
    }
    if (!reason.endsWith(QLatin1Char('.'))) {
        reason += QLatin1Char('.');
    }
    return QStringLiteral("Drafts can't be saved: ") + reason;
}

// Of `names` in the folder of `base`, those of recovery files beside it, oldest (lowest number) first.
QStringList recoveryNames(const QString& base, const QStringList& names)
{
    const QFileInfo info(base);
    const QRegularExpression pattern(QStringLiteral("^%1 \\(%2(?: ([1-9][0-9]*))?\\)\\.%3$")
                                         .arg(QRegularExpression::escape(info.completeBaseName()), recoveryLabel,
                                              QRegularExpression::escape(info.suffix())));
    QList<std::pair<int, QString>> found;
    for (const QString& fileName : names) {
        const QRegularExpressionMatch match = pattern.match(fileName);
        if (match.hasMatch()) {
            const int n = match.captured(1).isEmpty() ? 1 : match.captured(1).toInt();
            found.append({n, fileName});
        }
    }
    std::sort(found.begin(), found.end());
    QStringList sorted;
    for (const auto& [n, fileName] : found) {
        sorted << fileName;
    }
    return sorted;
}

QStringList entryNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Whether `path` lies in the runtime folder, whose files are reached only through the folder as checked.
bool inRuntimeFolder(const QString& path)
{
    const QString runtime = platform::runtimeFolder();
    return !runtime.isEmpty() && QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(runtime);
}

// The runtime folder, checked and held (`make`: created and made private first); a folder or link put in
// its place after the check is never used.
Result<platform::PrivateFolder> runtimeDrafts(bool make)
{
    const QString runtime = platform::runtimeFolder();
    return make ? platform::PrivateFolder::make(runtime, platform::FolderLink::refused)
                : platform::PrivateFolder::open(runtime, platform::FolderLink::refused);
}

// Removes a file this store made; whether it is gone.
bool removeFile(const QString& path)
{
    if (!inRuntimeFolder(path)) {
        return QFile::remove(path) || !QFileInfo::exists(path);
    }
    const Result<platform::PrivateFolder> folder = runtimeDrafts(false);
    return folder && folder->remove(QFileInfo(path).fileName());
}

// Writes the recovery file at `path` whole, owner-only, as it was made, also when it went meanwhile.
bool rewrite(const QString& path, const QByteArray& bytes)
{
    if (!inRuntimeFolder(path)) {
        return platform::AtomicFile::write(path, bytes, platform::AtomicFile::Access::ownerOnly).ok();
    }
    const Result<platform::PrivateFolder> folder = runtimeDrafts(true);
    return folder && folder->write(QFileInfo(path).fileName(), bytes);
}

} // namespace

QString DraftStore::Identity::key() const
{
    // No agent id starts with a letter of "agent": each starts with a length or "machine".
    return QStringLiteral("agent") + lengthPrefixed(id) + QStringLiteral("terminal") + lengthPrefixed(terminalID)
        + QStringLiteral("provider") + lengthPrefixed(provider);
}

QString DraftStore::identityKey(const HerdrAgent& agent)
{
    if (!agent.terminalID) {
        return agent.id();
    }
    return Identity{agent.id(), *agent.terminalID, agent.provider}.key();
}

void DraftStore::noteListed(const QList<HerdrAgent>& agents)
{
    QHash<QString, QString> drafts = m_drafts;
    bool named = false;
    for (const HerdrAgent& agent : agents) {
        const QString id = agent.id();
        const QString key = identityKey(agent);
        if (key == id) {
            named = m_listed.remove(id) > 0 || named;
            continue;
        }
        m_identities.insert(key, Identity{id, *agent.terminalID, agent.provider});
        // A draft kept under the id alone (an earlier version's, or lines an earlier version's file sheet
        // added there): the agent listed there now is the one it was shown or meant for. It goes after what
        // that agent's draft holds, never over it.
        if (drafts.contains(id)) {
            const QString kept = drafts.take(id);
            drafts.insert(key, joined(drafts.value(key), kept));
        }
        if (m_listed.value(id) != key) {
            named = true;
            m_listed.insert(id, key);
        }
    }
    if (drafts != m_drafts) {
        setDrafts(drafts);
    } else if (named) {
        emit draftsChanged();
    }
}

bool DraftStore::take(const QByteArray& bytes)
{
    bool whole = true;
    for (const QByteArray& text : bytes.split('\n')) {
        if (text.trimmed().isEmpty()) {
            continue;
        }
        const std::optional<Line> line = parseLine(text);
        if (!line) {
            whole = false;  // this draft alone is lost here; the file keeps it
            continue;
        }
        m_drafts.insert(line->key, line->text);
        if (!m_recent.contains(line->key)) {
            m_recent.append(line->key);
        }
        if (line->identity) {
            m_identities.insert(line->key, *line->identity);
        }
    }
    return whole;
}

DraftStore::DraftStore(Persistence persistence, QObject* parent) : QObject(parent), m_persistence(persistence)
{
    if (m_persistence == Persistence::saved) {
        load();
    }
}

DraftStore::~DraftStore() { flush(); }

QString DraftStore::filePath() { return platform::applicationSupportPath(QStringLiteral("Drafts.jsonl")); }

void DraftStore::load()
{
    const QString path = filePath();
    const platform::RegularFile::Contents contents = platform::RegularFile::readRetrying(path, maxFileBytes);
    switch (contents.outcome) {
    case platform::RegularFile::Outcome::missing: {
        EarlierDrafts earlier = loadFromPreferences();
        m_drafts = std::move(earlier.drafts);
        // A value that could not be taken stays where it is, and so does the key that holds it.
        m_inPreferences = earlier.whole && SkelbrunePreferences::shared().contains(PreferenceKeys::messageDrafts.key);
        break;
    }
    case platform::RegularFile::Outcome::failed:
        m_fileUnreadable = true;
        qWarning("The drafts file %s could not be read, so it is left as it is and drafts are kept elsewhere.",
                 qUtf8Printable(path));
        break;
    case platform::RegularFile::Outcome::notRegular:
    case platform::RegularFile::Outcome::tooLarge:
        m_fileDamaged = true;
        break;
    case platform::RegularFile::Outcome::read: {
        m_fileDamaged = !take(contents.bytes);
        break;
    }
    }
    loadRecovered();
}

// Drafts kept by a run that could not save them are newer than the drafts file's: they win. Only the
// user's own files are taken, and from the runtime folder only while nobody else can have put one there.
void DraftStore::loadRecovered()
{
    for (const QString& base : recoveryBases()) {
        const QString folderPath = QFileInfo(base).absolutePath();
        std::optional<platform::PrivateFolder> runtime;
        if (base == runtimeBase()) {
            Result<platform::PrivateFolder> folder = runtimeDrafts(false);
            if (!folder) {
                if (QFileInfo::exists(platform::runtimeFolder())) {
                    qWarning("Drafts in %s are not read back: %s.", qUtf8Printable(platform::runtimeFolder()),
                             qUtf8Printable(folder.error()));
                }
                continue;
            }
            runtime.emplace(std::move(folder).value());
        }
        const QStringList names = recoveryNames(base, runtime ? runtime->names() : entryNames(folderPath));
        for (const QString& name : names.mid(0, maxCopies)) {
            const QString path = folderPath + QLatin1Char('/') + name;
            const platform::FileAt file = runtime ? runtime->file(name) : platform::FileAt::of(path);
            platform::RegularFile::Contents contents = platform::RegularFile::readOwnPrefix(file, maxCopyBytes);
            if (contents.outcome == platform::RegularFile::Outcome::failed) {
                contents = platform::RegularFile::readOwnPrefix(file, maxCopyBytes);
            }
            if (contents.outcome == platform::RegularFile::Outcome::failed
                || contents.outcome == platform::RegularFile::Outcome::missing) {
                continue;  // left alone: the next launch tries again
            }
            if (contents.outcome == platform::RegularFile::Outcome::tooLarge) {
                // The whole lines of its start: its newest drafts.
                contents.bytes.truncate(contents.bytes.lastIndexOf('\n') + 1);
            }
            const bool whole = take(contents.bytes);
            m_recovered.append({path, contents.ok() && whole});
        }
    }
    // What was read back is stored now: a runtime folder is emptied at logout, and nothing says the
    // drafts are not on disk yet.
    if (!m_recovered.isEmpty()) {
        save();
    }
}

void DraftStore::setDrafts(const QHash<QString, QString>& drafts)
{
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        if (const auto was = m_drafts.constFind(it.key()); was == m_drafts.cend() || *was != it.value()) {
            m_recent.removeOne(it.key());
            m_recent.prepend(it.key());
        }
    }
    const bool changed = drafts != m_drafts;
    m_drafts = drafts;
    scheduleSave();
    if (changed) {
        emit draftsChanged();
    }
}

void DraftStore::setDraft(const QString& agentID, const QString& text)
{
    QHash<QString, QString> drafts = m_drafts;
    drafts.insert(keyOf(agentID), text);
    setDrafts(drafts);
}

void DraftStore::append(const HerdrAgent& agent, const QString& text)
{
    const QString key = identityKey(agent);
    if (agent.terminalID) {
        m_identities.insert(key, Identity{agent.id(), *agent.terminalID, agent.provider});
    }
    QHash<QString, QString> drafts = m_drafts;
    drafts.insert(key, drafts.value(key) + text);
    setDrafts(drafts);
}

void DraftStore::flush()
{
    if (!m_saveTicket && !m_saveFailed) {
        return;
    }
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
    }
    save();
}

void DraftStore::scheduleSave()
{
    if (m_persistence != Persistence::saved) {
        return;
    }
    if (m_saveTicket) {
        platform::Clock::shared().cancel(*m_saveTicket);
    }
    m_saveTicket = platform::Clock::shared().schedule(saveDelay, this, [this] { save(); });
}

void DraftStore::save()
{
    m_saveTicket.reset();
    // A failed write keeps the drafts in memory and in a recovery file; the next flush tries again.
    const Status written = write();
    m_saveFailed = !written;
    if (m_saveFailed) {
        keepUnsaved();
        setProblem(problemSentence(written.failure()));
        return;
    }
    setProblem({});
    m_failureLogged = false;
    if (!m_recoveryPath.isEmpty() && removeFile(m_recoveryPath)) {
        m_recoveryPath.clear();
    }
    dropRecovered();
    if (m_inPreferences) {
        m_inPreferences = !SkelbrunePreferences::shared().remove(PreferenceKeys::messageDrafts.key);
    }
}

Status DraftStore::write()
{
    if (m_fileUnreadable) {
        return writeFailure(QStringLiteral("their file can't be read, so it is left as it is"));
    }
    const QString path = filePath();
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return writeFailure(errno != 0 ? qt_error_string(errno) : QStringLiteral("their folder can't be made"));
    }
    if (m_fileDamaged) {
        if (!platform::SetAside::move(path, QStringLiteral("unreadable"))) {
            return writeFailure(QStringLiteral("their damaged file can't be set aside"));
        }
        m_fileDamaged = false;
    }
    return platform::AtomicFile::write(path, serialized(false));
}

// One line per draft, sorted by key. A recovery file keeps cleared drafts too (`keepCleared`), as empty
// texts: read over the drafts file at the next launch, they clear what that still holds; it lists the
// latest edited first.
QByteArray DraftStore::serialized(bool keepCleared) const
{
    QStringList keys;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it) {
        if (!it.value().isEmpty() || keepCleared) {
            keys << it.key();
        }
    }
    std::sort(keys.begin(), keys.end());
    if (keepCleared) {
        std::stable_sort(keys.begin(), keys.end(), [this](const QString& a, const QString& b) {
            const auto rank = [this](const QString& key) {
                const qsizetype at = m_recent.indexOf(key);
                return at < 0 ? m_recent.size() : at;
            };
            return rank(a) < rank(b);
        });
    }
    QByteArray bytes;
    for (const QString& key : keys) {
        QJsonObject line{{idKey, key}, {textKey, m_drafts.value(key)}};
        if (const auto identity = m_identities.constFind(key); identity != m_identities.cend()) {
            line.insert(idKey, identity->id);
            line.insert(terminalKey, identity->terminalID);
            line.insert(providerKey, identity->provider);
        }
        bytes += QJsonDocument(line).toJson(QJsonDocument::Compact);
        bytes += '\n';
    }
    return bytes;
}

QString DraftStore::statusLine() const
{
    if (m_problem.isEmpty() || m_notice.isEmpty()) {
        return m_problem + m_notice;
    }
    return m_problem + QLatin1Char(' ') + m_notice;
}

void DraftStore::setProblem(const QString& problem)
{
    if (problem != m_problem) {
        m_problem = problem;
        emit problemChanged();
    }
}

// Puts every draft in this run's recovery file, made at the first failure, and says so once.
void DraftStore::keepUnsaved()
{
    const QString previous = m_recoveryPath;
    if (!writeRecovery(serialized(true))) {
        if (!m_failureLogged) {
            qWarning("The drafts could not be saved to %s, nor kept in another file.", qUtf8Printable(filePath()));
        }
        m_failureLogged = true;
        return;
    }
    // The new file holds what the recovered ones held, unless cleared since.
    dropRecovered();
    if (!m_failureLogged || m_recoveryPath != previous) {
        qWarning("The drafts could not be saved to %s; they were kept in %s.", qUtf8Printable(filePath()),
                 qUtf8Printable(m_recoveryPath));
    }
    m_failureLogged = true;
}

bool DraftStore::writeRecovery(const QByteArray& bytes)
{
    if (!m_recoveryPath.isEmpty() && rewrite(m_recoveryPath, bytes)) {
        return true;
    }
    for (const QString& base : recoveryBases()) {
        std::optional<QString> kept;
        if (base != runtimeBase()) {
            kept = platform::SetAside::create(base, recoveryLabel, bytes);
        } else if (const Result<platform::PrivateFolder> folder = runtimeDrafts(true)) {
            // The runtime folder is made, owner-only, when it is first needed.
            kept = platform::SetAside::create(folder->file(QFileInfo(base).fileName()), recoveryLabel, bytes);
        }
        if (kept) {
            if (!m_recoveryPath.isEmpty()) {
                removeFile(m_recoveryPath);
            }
            m_recoveryPath = *kept;
            return true;
        }
    }
    return false;
}

// The recovery files read at launch are no longer needed once a save holds their drafts: a whole one
// goes, one not read whole (a damaged line, too large) is moved aside into the data folder, where the
// drafts file would be: the runtime folder is emptied at logout. A file the data folder cannot take is
// left where it is. The status line says which.
void DraftStore::dropRecovered()
{
    QList<Recovered> left;
    for (const Recovered& file : std::as_const(m_recovered)) {
        if (file.whole) {
            if (!removeFile(file.path)) {
                left.append(file);
            }
            continue;
        }
        const QString name = QFileInfo(file.path).fileName();
        const QString beside = platform::applicationSupportPath(name);
        std::optional<QString> aside;
        if (!inRuntimeFolder(file.path)) {
            aside = platform::SetAside::moveTo(file.path, beside, QStringLiteral("unreadable"));
        } else if (const Result<platform::PrivateFolder> folder = runtimeDrafts(false)) {
            aside = platform::SetAside::moveTo(folder->file(name), beside, QStringLiteral("unreadable"));
        }
        const QString lead = QStringLiteral("Drafts kept by an earlier run could not all be read back; their file ");
        if (aside) {
            setNotice(lead + QStringLiteral("was kept as \u201C") + QFileInfo(*aside).fileName()
                      + QStringLiteral("\u201D in Skelbrune\u2019s data folder."));
        } else {
            setNotice(lead + QStringLiteral("was left at \u201C") + file.path + QStringLiteral("\u201D."));
            left.append(file);
        }
    }
    m_recovered = left;
}

void DraftStore::setNotice(const QString& notice)
{
    if (notice != m_notice) {
        m_notice = notice;
        emit problemChanged();
    }
}
