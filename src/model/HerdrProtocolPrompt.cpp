#include "model/HerdrProtocol.h"

namespace HerdrProtocol {

bool sameAgent(const HerdrAgent& listed, const HerdrAgent& expected)
{
    return listed.id() == expected.id() && listed.terminalID == expected.terminalID
        && listed.provider == expected.provider;
}

bool canPrompt(const std::optional<HerdrAgent>& listed, const HerdrAgent& expected)
{
    return listed && expected.terminalID && sameAgent(*listed, expected) && isReady(listed->agentState());
}

bool isHookManager(const QString& screen)
{
    return screen.contains(QLatin1String("Lifecycle hooks from config and enabled plugins"))
        && screen.contains(QLatin1String("esc close")) && screen.contains(QLatin1String("enter review"));
}

} // namespace HerdrProtocol
