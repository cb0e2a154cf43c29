#pragma once

#include <QString>
#include <QUrl>

// Where the service lives and how a web sign-in returns to the application.
struct QuorixConfiguration
{
    QString projectID;
    QUrl baseURL;
    QString authCallbackScheme;

    // The production and staging origins from the build settings, made once on first use. An
    // empty URL when the setting is empty or not an https origin: no service is configured.
    static QUrl productionBaseURL();
    static QUrl stagingBaseURL();
    // Whether a text is an https origin the framework may talk to (https, a host, no user
    // information, query or fragment).
    static bool isServiceOrigin(const QUrl &url);

    // baseURL, then projectID, then "v1", each appended as one path segment.
    QUrl apiRoot() const;
    // Whether baseURL is a usable https origin; a configuration without one sends nothing.
    bool isServiceConfigured() const;

    bool operator==(const QuorixConfiguration &) const = default;
};
