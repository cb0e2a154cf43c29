#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The operating-system family the service knows. These four are its only wire values.
enum class ClientPlatform { macos, ios, tvos, visionos };

QString rawValue(ClientPlatform platform);
// None for any text other than the four raw values.
std::optional<ClientPlatform> clientPlatformFromRawValue(const QString &rawValue);

QJsonValue toJson(ClientPlatform platform);
std::optional<ClientPlatform> clientPlatformFromJson(const QJsonValue &value);
