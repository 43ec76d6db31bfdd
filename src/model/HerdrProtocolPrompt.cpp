/*
 * Decides whether a freshly listed agent may receive a prompt, recognises one particular screen by
 * its text, and builds sentences for messages that could not go out. canPrompt builds on
 * sameAgent, so both share one notion of identity.
 */
#include "model/HerdrProtocol.h"

namespace HerdrProtocol {

bool sameAgent(const HerdrAgent& listed, const HerdrAgent& expected)
{
    return listed.id() == expected.id() && listed.terminalID == expected.terminalID
        && listed.provider == expected.provider;
}

bool canPrompt(const std::optional<HerdrAgent>& listed, const HerdrAgent& expected)
{
    // The expected terminal must be present, because two absent terminals would compare as equal
    // in sameAgent.
    return listed && expected.terminalID && sameAgent(*listed, expected) && isReady(listed->agentState());
}

QString tooLongToSend(qsizetype limit)
{
    return QStringLiteral("This message is too long to send this way: the limit is %1 KB. Your draft is kept.")
        .arg(limit / 1024);
}

QString nothingSent(const QString& why) { return QStringLiteral("Nothing was sent. ") + why + QStringLiteral(" Your draft is kept."); }

QString sentence(const QString& text)
{
    QString ended = text.trimmed();
    const QString endings = QStringLiteral(".!?\u2026");
    // Blank input stays empty instead of becoming a lone full stop.
    if (!ended.isEmpty() && !endings.contains(ended.back())) {
        ended += QLatin1Char('.');
    }
    return ended;
}

bool isHookManager(const QString& screen)
{
    return screen.contains(QLatin1String("Lifecycle hooks from config and enabled plugins"))
        && screen.contains(QLatin1String("esc close")) && screen.contains(QLatin1String("enter review"));
}

} // namespace HerdrProtocol
