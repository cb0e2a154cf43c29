#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: one small JSON object that names the newest release and the page it is
// downloaded from, for example
//   {"version": "1.2.0", "build": "57", "page": "https://example.com/apps/pexora"}
// The program never downloads or runs what the feed points to; it only offers the page.
class PXUpdateFeed
{
public:
    struct Item {
        QString version;  // dotted numbers, "1.2.0"
        QString build;    // optional, digits only
        QUrl downloadPage; // https
        friend bool operator==(const Item &, const Item &) = default;
    };

    static constexpr qint64 maxFeedBytes = 64 * 1024;
    static constexpr int maxVersionComponents = 4;

    // The feed's item, or none with a reason in `error`.
    static std::optional<Item> parse(const QByteArray &json, QString *error = nullptr);

    // Whether `version` is dotted decimal numbers, at most four, each at most nine digits.
    static bool isValidVersion(const QString &version);
    // Compares two valid versions component by component, missing components counting as 0:
    // negative, 0 or positive like strcmp. An invalid version sorts before every valid one.
    static int compareVersions(const QString &a, const QString &b);
    // Whether `item` is newer than the running version and build. The builds decide only when
    // the versions are equal and both builds are present.
    static bool isNewer(const Item &item, const QString &currentVersion, const QString &currentBuild);

    // Where a feed may be fetched from: https anywhere, plain http only from this machine.
    static bool isAcceptableFeedURL(const QUrl &url);
};
