#pragma once

// The fake service's side of a web sign-in, shared by the tests that drive one against it.

#include "QuorixFakeService.h"

#include "QuorixCore/QuorixToken.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace AccountTest {

inline const QByteArray kStart = "/pexora/v1/auth/apple/start";
inline const QByteArray kComplete = "/pexora/v1/auth/apple/complete";
inline const QByteArray kCheckIn = "/pexora/v1/devices/check-in";

// Answers the latest request of `fake`: the start with an authorize link bound to its state and
// nonce hash (the start's body is kept in `start`), the completion with a session only for the
// verifier whose hash came with the start and the same state.
inline void serveWebSignIn(QuorixFakeService &fake, QJsonObject &start)
{
    const QuorixFakeService::Request request = fake.requests().constLast();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (request.path() == kStart) {
        start = body;
        const QString link = QStringLiteral("https://appleid.apple.com/auth/authorize?client_id=x&state=%1&nonce=%2")
                                 .arg(body.value(QStringLiteral("state")).toString(),
                                      body.value(QStringLiteral("nonceHash")).toString());
        const QJsonObject answer{{QStringLiteral("authorizationURL"), link}};
        fake.answer("POST", kStart, QuorixFakeService::json(200, QJsonDocument(answer).toJson()));
    } else if (request.path() == kComplete) {
        const bool verified =
            QuorixToken::sha256Base64URL(body.value(QStringLiteral("verifier")).toString())
                == start.value(QStringLiteral("verifierHash")).toString()
            && body.value(QStringLiteral("state")) == start.value(QStringLiteral("state"));
        fake.answer("POST", kComplete,
                    verified ? QuorixFakeService::json(
                                   200, R"({"appleUserID":"apple-web","account":{"accountID":"acc-web-000001",)"
                                        R"("email":"w@example.com","name":"Wen"}})")
                             : QuorixFakeService::json(400, "{}"));
    }
}

} // namespace AccountTest
