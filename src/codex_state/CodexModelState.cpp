/*
 * Keeps the model catalogue and a selection made of two plain texts, a model id and an effort.
 * Everything else about the selected model is looked up in the catalogue when asked for, so the
 * selection must name an entry there before its efforts can be found. Loading or picking a model
 * sets the effort to that model's default, and applying sends the pair to the conversation.
 */
#include "codex_state/CodexModelState.h"

#include "hub/HubTask.h"
#include "model/HerdrProtocol.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QString text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

void CodexModelState::perform(Action action, QString argument)
{
    run([this, action](HubTask task, QString value) { return (this->*action)(std::move(task), std::move(value)); },
        std::move(argument));
}

// The selection can name a model the catalogue lacks. The empty object returned then makes
// efforts() empty too, and applyModel refuses.
QJsonObject CodexModelState::selectedModel() const
{
    for (const QJsonObject& entry : m_models) {
        const QJsonValue name = entry.value(QLatin1String("model"));
        if (name.isString() && name.toString() == m_model) {
            return entry;
        }
    }
    return {};
}

QStringList CodexModelState::efforts() const
{
    QStringList efforts;
    for (const QJsonValue& entry : selectedModel().value(QLatin1String("supportedReasoningEfforts")).toArray()) {
        const QJsonValue effort = entry.toObject().value(QLatin1String("reasoningEffort"));
        if (effort.isString()) {
            efforts.append(effort.toString());
        }
    }
    return efforts;
}

QStringList CodexModelState::modelIDs() const
{
    QStringList ids;
    for (const QJsonObject& entry : m_models) {
        const QJsonValue id = entry.value(QLatin1String("model"));
        if (id.isString()) {
            ids.append(id.toString());
        }
    }
    return ids;
}

void CodexModelState::setModel(const QString& model)
{
    assign(m_model, model);
}

void CodexModelState::setEffort(const QString& effort)
{
    assign(m_effort, effort);
}

void CodexModelState::pickModel(const QString& model)
{
    // The model must be set first, since selectedModel() looks up m_model; in the other order the
    // effort would be the previous model's default.
    setModel(model);
    const QJsonValue effort = selectedModel().value(QLatin1String("defaultReasoningEffort"));
    setEffort(effort.isString() ? effort.toString() : QString());
}

void CodexModelState::fillPreview()
{
    m_models = {QJsonObject{
        {QStringLiteral("model"), QStringLiteral("gpt-6")},
        {QStringLiteral("defaultReasoningEffort"), QStringLiteral("medium")},
        {QStringLiteral("supportedReasoningEfforts"),
         QJsonArray{QJsonObject{{QStringLiteral("reasoningEffort"), QStringLiteral("medium")}},
                    QJsonObject{{QStringLiteral("reasoningEffort"), QStringLiteral("high")}}}},
    }};
    m_model = QStringLiteral("gpt-6");
    m_effort = QStringLiteral("medium");
    emit changed();
}

QCoro::Task<Status> CodexModelState::load(HubTask task)
{
    const QJsonObject params{{QStringLiteral("limit"), allPagesLimit}};
    const Result<QList<QJsonObject>> models =
        co_await allPages(task, QStringLiteral("model/list"), params, QStringLiteral("Repeated model page."));
    if (task.stale()) {
        co_return stopped();
    }
    if (!models) {
        co_return models.failure();
    }
    m_models = *models;
    // A selection already made survives a reload, even when the new catalogue no longer lists it.
    if (m_model.isEmpty() && !m_models.isEmpty()) {
        const auto marked = std::find_if(m_models.cbegin(), m_models.cend(), [](const QJsonObject& entry) {
            // Only the JSON value true marks a default; the text "true" does not. With A unmarked
            // and B marked, B is selected; with neither marked, A is, being first.
            return entry.value(QLatin1String("isDefault")) == QJsonValue(true);
        });
        m_model = text(marked != m_models.cend() ? *marked : m_models.first(), "model");
    }
    // Runs on each successful load, also when the model was kept: a chosen "high" returns to
    // "medium" if that is the model's default.
    m_effort = text(selectedModel(), "defaultReasoningEffort");
    // Signalled once, after catalogue, model and effort have all been updated, so listeners do not
    // read a new catalogue beside an old selection.
    emit changed();
    co_return Done{};
}

QCoro::Task<Status> CodexModelState::applyModel(HubTask task, QString)
{
    // Checked before any request: with efforts medium and high, "low" is refused here, and with no
    // catalogue loaded every choice is.
    if (m_model.isEmpty() || !efforts().contains(m_effort)) {
        co_return HerdrProtocol::failure(QStringLiteral("Choose a supported model and effort."));
    }
    const QJsonObject params{{QStringLiteral("threadId"), thread()},
                             {QStringLiteral("model"), m_model},
                             {QStringLiteral("effort"), m_effort}};
    const Result<QJsonObject> sent = co_await call(task, QStringLiteral("thread/settings/update"), params);
    if (task.stale()) {
        co_return stopped();
    }
    if (!sent) {
        co_return sent.failure();
    }
    setNotice(QStringLiteral("Model and effort updated for this conversation."));
    co_return Done{};
}
