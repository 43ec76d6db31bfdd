#include "services/EventSink.h"

#include "model/HerdrProvider.h"
#include "slash_commands/AgentCommandCatalog.h"

#include <optional>

namespace {

class NoEvents final : public EventSink {
public:
    void record(const QString&, const QJsonObject&) override {}
};

} // namespace

EventSink& EventSink::none()
{
    static NoEvents sink;
    return sink;
}

QString EventSink::agentName(const QString& provider)
{
    // The programs Skelbrune knows: those it can start and those it has command tables for.
    const QString name = provider.toLower();
    if (const std::optional<HerdrProvider> known = HerdrProvider::find(name)) {
        return known->id;
    }
    return AgentCommandCatalog::builtIns().contains(name) ? name : QStringLiteral("other");
}
