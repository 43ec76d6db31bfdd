/*
 * Turns a provider and a saved conversation id into the arguments that resume it, and compares
 * conversation references. resumeArguments settles a missing id first, then has acceptable check
 * the id, and only then calls resumeTable, which does no checking of its own. isUUIDProvider
 * steers both that check and sameConversation, so the two agree on which programs use UUIDs.
 */
#include "model/HerdrProtocol.h"

#include "model/AgentProvider.h"
#include "model/ConversationReference.h"
#include "model/HerdrProvider.h"

// How each agent program resumes a saved conversation.

namespace {

constexpr qsizetype idByteLimit = 4096;
const QString lettaDefault = QStringLiteral("default:");

bool isUUIDProvider(const QString& provider)
{
    return providerOfProgram(provider).has_value();
}

// Control and format characters could hide or reorder what the program receives; an unpaired surrogate
// has no UTF-8 form at all.
bool hasHiddenCharacters(const QString& id)
{
    if (!QStringView(id).isValidUtf16()) {
        return true;
    }
    // Goes by whole code points, since a character beyond U+FFFF is two surrogates in a QString
    // and their own category would hide that it is a format character, as with U+E0001.
    for (const char32_t scalar : id.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

bool acceptable(const QString& provider, const QString& id)
{
    const std::optional<HerdrProvider> row = HerdrProvider::find(provider);
    // The limit counts UTF-8 bytes, not QChars: 2000 characters of three bytes each make 6000 and
    // are refused. A program without an integration, such as "amp", accepts no id.
    return row && row->integration && HerdrProtocol::isSafeIdentifier(id) && id.toUtf8().size() <= idByteLimit
           && !hasHiddenCharacters(id) && (!isUUIDProvider(provider) || ConversationReference::isUUID(id));
}

QStringList resumeTable(const QString& provider, const QString& id)
{
    const QString separator = QStringLiteral("--");
    if (providerOfProgram(provider) == AgentProvider::codex) {
        return {separator, QStringLiteral("resume"), id, QStringLiteral("--no-daemon")};
    }
    if (provider == QLatin1String("copilot") || provider == QLatin1String("omp")) {
        // Option and id form one argument here; the branches below pass them as two.
        return {separator, QStringLiteral("--resume=") + id};
    }
    if (provider == QLatin1String("pi") || provider == QLatin1String("kimi") || provider == QLatin1String("opencode")
        || provider == QLatin1String("kilo")) {
        return {separator, QStringLiteral("--session"), id};
    }
    if (provider == QLatin1String("mastracode")) {
        return {separator, QStringLiteral("--thread"), id};
    }
    if (provider == QLatin1String("agy")) {
        return {separator, QStringLiteral("--conversation"), id};
    }
    if (provider == QLatin1String("letta")) {
        // "default:abc" becomes conversation "default" of agent "abc". A bare "default:" names no
        // agent and is passed on whole.
        if (id.startsWith(lettaDefault) && id.size() > lettaDefault.size()) {
            return {separator, QStringLiteral("--conversation"), QStringLiteral("default"), QStringLiteral("--agent"),
                    id.mid(lettaDefault.size())};
        }
        return {separator, QStringLiteral("--conversation"), id};
    }
    // Programs not named above end up here, claude among them.
    return {separator, QStringLiteral("--resume"), id};
}

} // namespace

namespace HerdrProtocol {

Result<QStringList> resumeArguments(const QString& provider, const std::optional<QString>& id)
{
    if (!id) {
        if (providerOfProgram(provider) == AgentProvider::codex) {
            return QStringList{QStringLiteral("--"), QStringLiteral("--no-daemon")};
        }
        return QStringList{};
    }
    if (!acceptable(provider, *id)) {
        return failure(QString::fromUtf8(
            "Enter the exact conversation UUID for Codex/Claude, or the provider\u2019s saved ID or session path."));
    }
    return resumeTable(provider, *id);
}

bool sameConversation(const std::optional<QString>& reference, const QString& id, const QString& provider)
{
    if (!reference) {
        return false;
    }
    if (isUUIDProvider(provider)) {
        return ConversationReference::id(reference) == ConversationReference::id(id);
    }
    return *reference == id;
}

} // namespace HerdrProtocol
