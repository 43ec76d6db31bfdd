/*
 * Sorts a token reply by how far its body can be read, and copies out the tokens and user only
 * when all required parts are there. Reading runs from the JSON text to the required fields and
 * then to the user. Optional user fields of the wrong type are dropped without failing the
 * sign-in.
 */
#include "services/AccountTokens.h"

#include <QJsonDocument>

namespace {

std::optional<QString> text(const QJsonObject& object, const QString& key)
{
    // An absent key, a null or a number gives nullopt; an empty string still counts as text.
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

AccountTokens AccountTokens::read(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return {Reading::unreadable, {}, {}, {}};
    }
    // For a JSON array this object is empty, so the lookups find nothing and the reply ends as
    // rejected, not unreadable.
    const QJsonObject tokens = document.object();
    const auto accessToken = text(tokens, QStringLiteral("access_token"));
    const auto refreshToken = text(tokens, QStringLiteral("refresh_token"));
    const QJsonValue signedIn = tokens.value(QLatin1String("user"));
    if (!document.isObject() || !accessToken || !refreshToken || !signedIn.isObject()
        || !signedIn.toObject().value(QLatin1String("id")).isString()) {
        return {Reading::rejected, {}, {}, {}};
    }
    return {Reading::signedIn, *accessToken, *refreshToken, userFrom(signedIn.toObject())};
}

Account::User AccountTokens::userFrom(const QJsonObject& user)
{
    const QJsonValue userMetadata = user.value(QLatin1String("user_metadata"));
    const QJsonValue appMetadata = user.value(QLatin1String("app_metadata"));
    const QJsonObject metadata = userMetadata.isObject() ? userMetadata.toObject() : QJsonObject();
    const QJsonObject app = appMetadata.isObject() ? appMetadata.toObject() : QJsonObject();
    Account::User result;
    // Without a text "id" this is an empty string; `read` checks the id before calling, other
    // callers must do so themselves.
    result.id = user.value(QLatin1String("id")).toString();
    result.email = text(user, QStringLiteral("email"));
    // A "full_name" that is not text gives no name; "name" counts only when "full_name" is absent.
    result.name = metadata.contains(QLatin1String("full_name")) ? text(metadata, QStringLiteral("full_name"))
                                                                 : text(metadata, QStringLiteral("name"));
    result.provider = text(app, QStringLiteral("provider"));
    return result;
}
