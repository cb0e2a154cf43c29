// Feeds arbitrary bytes to every decoder of the service's answers and of what the framework keeps
// on the device: the service is outside input too. A record that decodes must write itself out
// and read back the same.
#include "QuorixCore/AccountSummary.h"
#include "QuorixCore/AppleWebSignIn.h"
#include "QuorixCore/AppleWebSignInResult.h"
#include "QuorixCore/CheckInResponse.h"
#include "QuorixCore/DeviceDescription.h"
#include "QuorixCore/DiagnosticReceipt.h"
#include "QuorixCore/PromotedApp.h"
#include "QuorixCore/QuorixJsonReader.h"
#include "QuorixCore/ServiceDate.h"
#include "QuorixCore/ServiceSnapshot.h"
#include "QuorixCore/StoredAccount.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

namespace {

// Decodes the input as T and, only when that succeeds, requires that encoding and decoding again
// gives an equal record; input that T refuses is ignored. T needs a static decode taking a
// QByteArray and returning an optional, and an encode whose output that decode reads.
template <typename T>
void checkRoundTrip(const QByteArray &json)
{
    const std::optional<T> record = T::decode(json);
    // The comparison is between optionals, so a second decode that fails also traps, not only one
    // that yields a different record.
    if (record && T::decode(record->encode()) != record)
        __builtin_trap();
}

// A link that parses must print back as exactly the text it came from and parse again to an equal
// link; text that does not parse is skipped. The query items and the sign-in check with fixed
// state and nonce only have to return without crashing.
void checkLink(const QString &text)
{
    const std::optional<QuorixLink> link = QuorixLink::parse(text);
    if (!link)
        return;
    if (link->text() != text || QuorixLink::parse(link->text()) != link)
        __builtin_trap();
    (void)link->queryItems();
    (void)AppleWebSignIn::validate(*link, QStringLiteral("state"), QStringLiteral("nonce"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The unknown-session warning would otherwise print on every such input.
    QLoggingCategory::setFilterRules(QStringLiteral("quorix.*=false"));
    return 0;
}

// The same bytes go to every decoder in turn, so one input can exercise several record types at
// once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));

    checkRoundTrip<DeviceDescription>(json);
    checkRoundTrip<AccountSummary>(json);
    checkRoundTrip<DiagnosticReceipt>(json);
    checkRoundTrip<StoredAccount>(json);
    checkRoundTrip<PromotedApp>(json);
    checkRoundTrip<ServiceStatus>(json);
    checkRoundTrip<ServiceSnapshot>(json);
    (void)CheckInResponse::decode(json);
    (void)AppleWebSignInResult::decode(json);

    // Items of an "apps" array go through decodeArray rather than PromotedApp::decode, and each
    // one it returns must still round-trip alone.
    if (const std::optional<QJsonObject> object = QuorixJsonReader::parseObject(json)) {
        const QJsonValue apps = object->value(QStringLiteral("apps"));
        if (apps.isArray()) {
            if (const std::optional<QList<PromotedApp>> list = QuorixJson::decodeArray<PromotedApp>(apps.toArray())) {
                for (const PromotedApp &app : *list) {
                    if (PromotedApp::decode(app.encode()) != app)
                        __builtin_trap();
                }
            }
        }
        // A string "authorizationURL" member is fed to the link check as well, so JSON-shaped
        // inputs reach it too.
        const QJsonValue link = object->value(QStringLiteral("authorizationURL"));
        if (link.isString())
            checkLink(link.toString());
    }

    // QString::fromUtf8 replaces invalid sequences with U+FFFD, so every input, UTF-8 or not, also
    // reaches the link and date parsers as text.
    const QString text = QString::fromUtf8(json);
    checkLink(text);
    (void)ServiceDate::parse(text);
    return 0;
}
