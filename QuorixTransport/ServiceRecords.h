#pragma once

#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixCore/QuorixLink.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The request bodies and the answers that only the service client uses. Bodies are one JSON
// object keyed by the member names; an optional member without a value is left out.

struct CheckInBody
{
    QString deviceID;
    QString model;
    QString osVersion;
    QString locale;

    static CheckInBody from(const DeviceDescription &device);
    QJsonObject toJson() const;
};

struct SignInBody
{
    QString identityToken;
    QString nonce;
    QString sessionToken;
    QString deviceID;
    QString name; // "" when the credential has no name; always written
    std::optional<QString> authorizationCode;

    QJsonObject toJson() const;
};

struct AppleStartBody
{
    QString state;
    QString nonceHash;
    QString verifierHash;
    QString deviceID;

    QJsonObject toJson() const;
};

struct AppleCompleteBody
{
    QString state;
    QString ticket;
    QString verifier;
    QString sessionToken;

    QJsonObject toJson() const;
};

struct TapBody
{
    QString destination;

    QJsonObject toJson() const;
};

struct DiagnosticBody
{
    QString deviceID;
    QString model;
    QString osVersion;
    QString description;
    QString email;
    qint64 bytes = 0;
    std::optional<QString> category;

    QJsonObject toJson() const;
};

// The answer that opens a support upload.
struct DiagnosticTicket
{
    QString id;
    QString reference;
    QString uploadToken;

    static std::optional<DiagnosticTicket> fromJson(const QJsonObject &object);
    static std::optional<DiagnosticTicket> decode(const QByteArray &json);
    bool operator==(const DiagnosticTicket &) const = default;
};

// The answer of the web sign-in start: the link to open.
struct AppleStartResponse
{
    QuorixLink authorizationURL;

    static std::optional<AppleStartResponse> fromJson(const QJsonObject &object);
    static std::optional<AppleStartResponse> decode(const QByteArray &json);
};

// The answer of the apps list; one element that does not decode fails the whole list.
struct AppsBody
{
    QList<PromotedApp> apps;

    static std::optional<AppsBody> fromJson(const QJsonObject &object);
    static std::optional<AppsBody> decode(const QByteArray &json);
};
