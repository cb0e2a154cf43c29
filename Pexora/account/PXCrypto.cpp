/*
 * Keeps one install identifier in the keychain and hands it back at each launch.
 * loadOrCreateInstallID lists the keychain items, keeps those whose account name carries the
 * identity prefix, reads and checks each through read, and takes the oldest. Only when there is
 * none does it mint a UUID and store it through saveAndVerify, which removes, adds and reads back
 * in that order. Every keychain status other than success or not-found becomes an Error carried in
 * the Result variant; nothing throws.
 */
#include "Pexora/account/PXCrypto.h"

#include "Pexora/account/PXAccountLog.h"
#include "Pexora/probes/PXStringDigest.h"
#include "QuorixDevice/KeychainFailure.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {

// Failure text for a status; when the failure table has no message for it, the status's decimal
// number stands in, so the text is never empty.
QString statusMessage(KeychainStatus status)
{
    const QString message = KeychainFailure::message(status);
    return message.isEmpty() ? QString::number(status) : message;
}

PXCrypto::Error failed(const QString &text)
{
    return PXCrypto::Error{text};
}

} // namespace

// The key names here must match the ones decode looks up, or every stored identity would read back
// as undecodable and be skipped.
QByteArray PXCrypto::Account::encode() const
{
    return QJsonDocument(QJsonObject{{QStringLiteral("uniqueId"), uniqueId}, {QStringLiteral("uniqueKey"), uniqueKey}})
        .toJson(QJsonDocument::Compact);
}

// None for malformed JSON, a top level that is not an object, or either field missing or not a
// string; extra fields are ignored.
std::optional<PXCrypto::Account> PXCrypto::Account::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("uniqueId"));
    const QJsonValue key = object.value(QStringLiteral("uniqueKey"));
    if (!id.isString() || !key.isString())
        return std::nullopt;
    return Account{id.toString(), key.toString()};
}

QString PXCrypto::Error::description() const
{
    return QStringLiteral("Failed because: ") + text;
}

QString PXCrypto::keyFor(const QString &uniqueId)
{
    // A UUID's text is ASCII, so its digest always exists.
    return QString::fromLatin1(identityPrefix) + sha256Base64(uniqueId).value_or(QString());
}

// Example: three readable records created at 5, 9 and 0 sort as 5, 9, 0, since an undated one
// counts as newest. The one from 5 wins and its id is returned, whether or not the others could be
// deleted. Deletion failures are only logged, so leftovers are met again and trimmed at a later
// launch.
PXCrypto::Result<QString> PXCrypto::loadOrCreateInstallID(const KeychainCalls &keychain)
{
    Result<QList<Account>> listed = readAll(keychain);
    if (const Error *error = std::get_if<Error>(&listed))
        return *error;
    const QList<Account> &records = std::get<QList<Account>>(listed);
    if (!records.isEmpty()) {
        const Account &winner = records.constFirst();
        // A failed or differing read-back skips the trim entirely and still returns the winner.
        if (records.size() > 1) {
            // The others go only once the winner is known to read back whole, so a failing
            // keychain never leaves this installation without any identity.
            const Result<std::optional<Account>> again = read(keychain, winner.uniqueKey);
            const auto *readBack = std::get_if<std::optional<Account>>(&again);
            if (readBack && *readBack == winner) {
                for (qsizetype i = 1; i < records.size(); ++i) {
                    if (const std::optional<Error> error = remove(keychain, records[i].uniqueKey))
                        qCWarning(lcPXAccount).noquote() << "    Unexpected deletion error:" << error->text;
                }
            }
        }
        return winner.uniqueId;
    }

    // Upper-case text without braces; keyFor then derives the keychain account name from this
    // exact text, so the case matters for the key.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The id returned is the one read back from the keychain, so a store that does not keep the
    // record fails here instead of handing out an identifier that will not survive this run.
    Result<Account> stored = saveAndVerify(keychain, Account{id, keyFor(id)});
    if (const Error *error = std::get_if<Error>(&stored))
        return *error;
    return std::get<Account>(stored).uniqueId;
}

PXCrypto::Result<QList<PXCrypto::Account>> PXCrypto::readAll(const KeychainCalls &keychain)
{
    QList<KeychainItemAttributes> items;
    const KeychainStatus status = keychain.list(std::nullopt, std::nullopt, &items);
    // Not-found is an empty list rather than a failure, which is what lets the first launch go on
    // to mint an identity.
    if (status == KeychainStatusCode::itemNotFound)
        return QList<Account>();
    if (status != KeychainStatusCode::success) {
        qCWarning(lcPXAccount).noquote() << "Failed to readAll() because," << statusMessage(status);
        return failed(statusMessage(status));
    }
    qCDebug(lcPXAccount).noquote() << "Found" << items.size() << "query matches.";
    const QString prefix = QString::fromLatin1(identityPrefix);
    // Oldest first; a store that gives no creation times (0) leaves its own order.
    std::stable_sort(items.begin(), items.end(), [](const KeychainItemAttributes &a, const KeychainItemAttributes &b) {
        const auto age = [](qint64 created) { return created > 0 ? created : std::numeric_limits<qint64>::max(); };
        return age(a.created) < age(b.created);
    });
    QList<Account> records;
    for (const KeychainItemAttributes &item : std::as_const(items)) {
        if (!item.account.startsWith(prefix))
            continue; // the stored account, the device identifier and others
        Result<std::optional<Account>> record = read(keychain, item.account);
        // An identity that cannot be read now may read fine at the next launch: making another
        // one beside it would give this installation two identities.
        if (const Error *error = std::get_if<Error>(&record))
            return *error;
        // A record that vanished between listing and read, does not decode, or names another key
        // yields none and is simply left out.
        if (const std::optional<Account> &found = std::get<std::optional<Account>>(record))
            records.append(*found);
    }
    return records;
}

PXCrypto::Result<std::optional<PXCrypto::Account>> PXCrypto::read(const KeychainCalls &keychain, const QString &key)
{
    std::optional<QByteArray> data;
    const KeychainStatus status = keychain.copyMatching(KeychainQuery{std::nullopt, key}, &data);
    // A missing item is not an error: the caller decides whether absence means minting or failing.
    if (status == KeychainStatusCode::itemNotFound) {
        qCDebug(lcPXAccount) << "Key not found";
        return std::optional<Account>();
    }
    if (status != KeychainStatusCode::success)
        return failed(QStringLiteral("Keychain read failed: ") + statusMessage(status));
    // Success with no data is treated like a missing item.
    if (!data)
        return std::optional<Account>();
    const std::optional<Account> record = Account::decode(*data);
    if (!record) {
        // Left in place: it is no identity this version can use, and not ours to destroy.
        qCWarning(lcPXAccount) << "An install identity item does not decode and is skipped";
        return std::optional<Account>();
    }
    // The lookup key and the stored key must agree. A mismatching item is removed even if the
    // removal fails; that failure is only logged, and the result is none either way.
    if (record->uniqueKey != key) {
        qCWarning(lcPXAccount) << "An install identity item names another key and is removed";
        if (const std::optional<Error> error = remove(keychain, key))
            qCWarning(lcPXAccount).noquote() << "    Unexpected deletion error:" << error->text;
        return std::optional<Account>();
    }
    return record;
}

// Not-found counts as success, so removing an absent key is harmless; saveAndVerify relies on this
// when it clears the slot before the first store.
std::optional<PXCrypto::Error> PXCrypto::remove(const KeychainCalls &keychain, const QString &key)
{
    const KeychainStatus status = keychain.remove(KeychainQuery{std::nullopt, key});
    if (status == KeychainStatusCode::success || status == KeychainStatusCode::itemNotFound)
        return std::nullopt;
    return failed(QStringLiteral("Unexpected deletion error: ") + statusMessage(status));
}

// Any status other than success fails, with both the number and its text in the message.
std::optional<PXCrypto::Error> PXCrypto::add(const KeychainCalls &keychain, const Account &record)
{
    qCDebug(lcPXAccount) << "Writing an install identity";
    const KeychainStatus status = keychain.add(KeychainQuery{std::nullopt, record.uniqueKey}, QString(), record.encode());
    if (status == KeychainStatusCode::success)
        return std::nullopt;
    return failed(QStringLiteral("Unable to store item: %1 -- %2").arg(status).arg(statusMessage(status)));
}

// The leading remove leaves the key's slot empty before add. The read-back runs the same decode
// and key checks as at launch, so a record that would not be accepted later fails now.
PXCrypto::Result<PXCrypto::Account> PXCrypto::saveAndVerify(const KeychainCalls &keychain, const Account &record)
{
    if (std::optional<Error> error = remove(keychain, record.uniqueKey))
        return *error;
    if (std::optional<Error> error = add(keychain, record))
        return *error;
    Result<std::optional<Account>> readBack = read(keychain, record.uniqueKey);
    if (const Error *error = std::get_if<Error>(&readBack))
        return *error;
    if (const std::optional<Account> &found = std::get<std::optional<Account>>(readBack))
        return *found;
    // The add reported success but nothing usable came back under the key.
    return failed(QStringLiteral("Failed to locate stored account for uniqueKey = ") + record.uniqueKey);
}
