/*
 * Reads, saves and removes one keychain item through the call table it was given, always with the
 * same service and account query. Each call's status goes through outcome, which logs one line:
 * debug on success, a notice when the store is unusable, and an error otherwise. read and remove
 * treat a missing item as an ordinary result rather than a failure.
 */
#include "QuorixDevice/KeychainItem.h"

#include "QuorixCore/QuorixLogger.h"

#include <utility>

namespace {

using namespace KeychainStatusCode;

const QuorixLogger &logger()
{
    static const QuorixLogger shared(QStringLiteral("keychain"));
    return shared;
}

// The store's name in log lines, where the lines name the keychain they worked on.
const QString &keychainName()
{
    static const QString name = QStringLiteral("Secret Service");
    return name;
}

} // namespace

KeychainItem::KeychainItem(const QString &service, const QString &account, const QString &label, KeychainCalls calls)
    : m_service(service)
    , m_account(account)
    , m_label(label)
    , m_calls(std::move(calls))
{
}

KeychainQuery KeychainItem::query() const
{
    return KeychainQuery{m_service, m_account};
}

KeychainFailure KeychainItem::unusable(KeychainStatus status) const
{
    logger().notice(QStringLiteral("No usable Secret Service found; nothing is kept for ") + m_account);
    return KeychainFailure(status);
}

QString KeychainItem::lineAbout(const char *verb, const char *preposition) const
{
    return QLatin1String(verb) + QLatin1Char(' ') + m_account + QLatin1Char(' ') + QLatin1String(preposition)
        + QStringLiteral(" the ") + keychainName() + QStringLiteral(" keychain");
}

std::optional<KeychainFailure> KeychainItem::outcome(KeychainStatus status, const QString &done,
                                                     const QString &failed) const
{
    if (status == success) {
        logger().debug(done);
        return std::nullopt;
    }
    // Statuses that mean no usable store get the single notice line instead of an error line.
    if (isUnusable(status))
        return unusable(status);
    const KeychainFailure failure(status);
    logger().error(failed + QStringLiteral(" failed"), failure);
    return failure;
}

KeychainRead KeychainItem::read() const
{
    std::optional<QByteArray> result;
    // result is used only when the status is success; an item with no bytes reads as success with
    // no data.
    const KeychainStatus status = m_calls.copyMatching(query(), &result);
    // A missing item is an empty read: both data and failure are none, and only a debug line is
    // logged.
    if (status == itemNotFound) {
        logger().debug(QStringLiteral("No ") + m_account + QStringLiteral(" in the ") + keychainName()
                       + QStringLiteral(" keychain OSStatus=") + QString::number(status));
        return KeychainRead{};
    }
    if (const std::optional<KeychainFailure> failure =
            outcome(status, lineAbout("Read", "from"), lineAbout("Reading", "from")))
        return KeychainRead{std::nullopt, failure};
    return KeychainRead{std::move(result), std::nullopt};
}

std::optional<KeychainFailure> KeychainItem::write(const std::optional<QByteArray> &data) const
{
    // None deletes the item, so write can both set and clear the stored value.
    return data ? save(*data) : remove();
}

std::optional<KeychainFailure> KeychainItem::save(const QByteArray &data) const
{
    const KeychainQuery base = query();
    KeychainStatus status = m_calls.update(base, data);
    // Only a new item gets the label; an existing one keeps its own.
    if (status == itemNotFound)
        status = m_calls.add(base, m_label, data);
    // When add still reports duplicateItem, outcome logs it as an error like any other failed
    // write.
    return outcome(status, lineAbout("Saved", "in"), lineAbout("Writing", "to"));
}

std::optional<KeychainFailure> KeychainItem::remove() const
{
    const KeychainStatus status = m_calls.remove(query());
    // Nothing to remove is as good as removed, and says nothing.
    if (status == itemNotFound)
        return std::nullopt;
    return outcome(status, lineAbout("Removed", "from"), lineAbout("Deleting", "from"));
}
