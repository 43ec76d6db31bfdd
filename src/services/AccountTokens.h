#pragma once

#include "services/Account.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The backend's token reply to a sign-in or refresh, read without trusting it. Pure.
struct AccountTokens {
    enum class Reading { signedIn, unreadable, rejected };

    Reading reading = Reading::rejected;
    QString accessToken;
    QString refreshToken;
    Account::User user;

    // A 200 reply's body: unreadable when it is no JSON; rejected unless it is an object with text
    // "access_token" and "refresh_token" and a "user" object whose "id" is a text.
    [[nodiscard]] static AccountTokens read(const QByteArray& body);
    // The signed-in user of a reply's "user" object.
    [[nodiscard]] static Account::User userFrom(const QJsonObject& user);
};
