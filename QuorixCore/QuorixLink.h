#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// A link as the service sends it: the exact text of an absolute URI that parses strictly as
// RFC 3986 (a scheme, only URI characters, every "%" followed by two hex digits, a valid port).
// QUrl accepts far more, so a link is checked here first; the text is kept unchanged, so a link
// writes back what it read and two links are equal when their texts are.
class QuorixLink
{
public:
    struct QueryItem
    {
        QString name; // percent-decoded
        std::optional<QString> value; // percent-decoded; none when the item has no "="
        bool operator==(const QueryItem &) const = default;
    };

    // None for the empty text and for any text that is not such a URI.
    static std::optional<QuorixLink> parse(const QString &text);

    const QString &text() const { return m_text; }
    QUrl url() const;

    // The components as written (still percent-encoded); none when the component is absent.
    const QString &scheme() const { return m_scheme; }
    const std::optional<QString> &userInfo() const { return m_userInfo; }
    // The host as written; none when the link has no authority.
    const std::optional<QString> &host() const { return m_host; }
    // The port text after ":" (possibly empty); none when there is no ":".
    const std::optional<QString> &port() const { return m_port; }
    const QString &path() const { return m_path; }
    const std::optional<QString> &query() const { return m_query; }
    const std::optional<QString> &fragment() const { return m_fragment; }
    // The query split at "&" and each item at its first "="; empty when there is no query.
    QList<QueryItem> queryItems() const;

    bool operator==(const QuorixLink &other) const { return m_text == other.m_text; }

private:
    QString m_text;
    QString m_scheme;
    std::optional<QString> m_userInfo;
    std::optional<QString> m_host;
    std::optional<QString> m_port;
    QString m_path;
    std::optional<QString> m_query;
    std::optional<QString> m_fragment;
};
