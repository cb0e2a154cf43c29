/*
 * Implements the DNS-SD backend on an Avahi client that connect() makes on first use, with a
 * service browser or type browser for listings and, per resolve or address lookup, an Operation
 * keyed by an increasing id. Avahi's C callbacks land in PXAvahiDiscoveryCallbacks, which turn
 * names into the dotted DNS-SD form, addresses into numeric text and TXT lists into wire bytes
 * before calling the listener. Browse events pass through instanceEvent, which folds IPv4 and IPv6
 * sightings of one instance into a single add and a single remove. Each Operation's address is the
 * userdata of its Avahi objects, so it stays in m_operations until release frees those objects.
 */
#include "Pexora/probes/PXAvahiDiscovery.h"

#include "Pexora/probes/PXProbesLog.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/defs.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>

#include <QByteArray>

#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// DNS-SD spells names with their trailing dot; Avahi without.
QByteArray bare(const QString &name)
{
    // Strips one trailing dot, so "local." becomes "local"; a lone "." is kept, and startBrowse
    // then treats it as no domain.
    QByteArray utf8 = name.toUtf8();
    if (utf8.endsWith('.') && utf8.size() > 1)
        utf8.chop(1);
    return utf8;
}

// The inverse of bare: a dot is appended when missing, and a null name gives a null QString, which
// instanceEvent takes as a reason to skip its presence bookkeeping.
QString dotted(const char *name)
{
    if (!name)
        return {};
    QString text = QString::fromUtf8(name);
    if (!text.endsWith(QLatin1Char('.')))
        text.append(QLatin1Char('.'));
    return text;
}

quint32 interfaceIndexOf(AvahiIfIndex index)
{
    // Negative indices, such as AVAHI_IF_UNSPEC, become 0.
    return index < 0 ? 0u : quint32(index);
}

unsigned protocolBit(AvahiProtocol protocol)
{
    // One presence bit per transport, 1 for IPv4 (and anything not IPv6) and 2 for IPv6, so a
    // value in m_presence ranges from 1 to 3.
    return protocol == AVAHI_PROTO_INET6 ? 2u : 1u;
}

// The numeric text of an address record's data, with the zone of a link-local IPv6 address.
QString addressText(quint16 type, const void *data, size_t size, AvahiIfIndex interfaceIndex)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    // Only a 4-byte A payload or a 16-byte AAAA payload is formatted; any other type or size
    // yields a null string.
    if (type == AVAHI_DNS_TYPE_A && size == 4) {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
        v4->sin_family = AF_INET;
        std::memcpy(&v4->sin_addr, data, 4);
        length = sizeof(sockaddr_in);
    } else if (type == AVAHI_DNS_TYPE_AAAA && size == 16) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        v6->sin6_family = AF_INET6;
        std::memcpy(&v6->sin6_addr, data, 16);
        // The scope id makes getnameinfo append the interface as a "%" zone, since a link-local
        // address means nothing without it.
        if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && interfaceIndex > 0)
            v6->sin6_scope_id = uint32_t(interfaceIndex);
        length = sizeof(sockaddr_in6);
    } else {
        return {};
    }
    char text[NI_MAXHOST] = {};
    // NI_NUMERICHOST keeps getnameinfo from doing a reverse lookup; a failure yields a null
    // string.
    if (getnameinfo(reinterpret_cast<sockaddr *>(&storage), length, text, sizeof(text), nullptr, 0, NI_NUMERICHOST)
        != 0)
        return {};
    return QString::fromLatin1(text);
}

QByteArray txtBytes(AvahiStringList *txt)
{
    // The library writes the strings in wire order (and an empty record as one zero byte).
    const size_t size = avahi_string_list_serialize(txt, nullptr, 0);
    // The first call, with no buffer, only measures; resizing to what the second call wrote trims
    // any difference from that measurement.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    bytes.resize(qsizetype(avahi_string_list_serialize(txt, bytes.data(), size)));
    return bytes;
}

} // namespace

// One resolve or address lookup in flight. ended[i] is set once addresses[i] has reported all for
// now or failure, and host keeps the name that was looked up.
struct PXAvahiDiscovery::Operation {
    PXAvahiDiscovery *owner = nullptr;
    OperationID id = 0;
    AvahiServiceResolver *resolver = nullptr;
    AvahiRecordBrowser *addresses[2] = {nullptr, nullptr}; // A, AAAA
    bool ended[2] = {false, false};
    QString host;
};

// Avahi's C callbacks, each turned into the listener's terms. A listener call may release the very
// operation that called back, so each is the last thing its callback does.
struct PXAvahiDiscoveryCallbacks {
    static void client(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        // Only a failure matters here: it latches m_failed so that connect() refuses from then on,
        // and the listener hears the reason.
        auto *self = static_cast<PXAvahiDiscovery *>(userdata);
        if (state != AVAHI_CLIENT_FAILURE)
            return;
        self->m_failed = true;
        const QString reason = QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
        self->m_listener.backendUnavailable(reason);
    }

    static void browse(AvahiServiceBrowser *, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                       AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<PXAvahiDiscovery *>(userdata);
        // ALL_FOR_NOW and CACHE_EXHAUSTED fall to default and are dropped, so the listener hears
        // only of instances and failures.
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE:
            self->instanceEvent(event == AVAHI_BROWSER_NEW, interfaceIndex, protocol,
                                name ? QString::fromUtf8(name) : QString(), dotted(type), dotted(domain));
            break;
        case AVAHI_BROWSER_FAILURE:
            browseFailed(self);
            break;
        default:
            break;
        }
    }

    // Avahi names the announced types directly ("_ipp._tcp" in "local"); DNS-SD's meta-query
    // answers with the first label as the name and the rest, with the domain, as the type.
    static void browseTypes(AvahiServiceTypeBrowser *, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char *type, const char *domain, AvahiLookupResultFlags,
                            void *userdata)
    {
        auto *self = static_cast<PXAvahiDiscovery *>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) {
            browseFailed(self);
            return;
        }
        if ((event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) || !type || !domain)
            return;
        // For example, type "_ipp._tcp" in domain "local" becomes name "_ipp", type "_tcp.local."
        // and domain ".".
        const QString full = QString::fromUtf8(type);
        const qsizetype dot = full.indexOf(QLatin1Char('.'));
        const QString name = dot < 0 ? full : full.left(dot);
        // A type with no dot gives an empty rest, so the reported type is the dotted domain alone.
        const QString rest = dot < 0 ? QString() : full.mid(dot + 1) + QLatin1Char('.');
        self->instanceEvent(event == AVAHI_BROWSER_NEW, interfaceIndex, protocol, name, rest + dotted(domain),
                            QStringLiteral("."));
    }

    static void browseFailed(PXAvahiDiscovery *self)
    {
        const int error = avahi_client_errno(self->m_client);
        qCDebug(lcProbes) << "Avahi browse failed:" << avahi_strerror(error);
        // Every failure is logged, but the listener is told only when the daemon is gone; other
        // errors are only logged.
        if (error == AVAHI_ERR_DISCONNECTED || error == AVAHI_ERR_NO_DAEMON)
            self->m_listener.backendUnavailable(QString::fromUtf8(avahi_strerror(error)));
    }

    static void resolve(AvahiServiceResolver *, AvahiIfIndex interfaceIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char *name, const char *type, const char *domain, const char *hostName,
                        const AvahiAddress *, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags,
                        void *userdata)
    {
        auto *operation = static_cast<PXAvahiDiscovery::Operation *>(userdata);
        // Owner and id are copied first because the listener call may release, and so delete, this
        // operation.
        PXAvahiDiscovery *self = operation->owner;
        const PXDiscovery::Backend::OperationID id = operation->id;
        if (event != AVAHI_RESOLVER_FOUND) {
            const int error = avahi_client_errno(self->m_client);
            // A failure with no client error is reported as -1, so a failed answer never carries
            // an error of 0.
            self->m_listener.resolveAnswer(id, 0, interfaceIndexOf(interfaceIndex), error == 0 ? -1 : error, {}, {},
                                           0, {});
            return;
        }
        QString fullName;
        char joined[AVAHI_DOMAIN_NAME_MAX] = {};
        // If any part is missing or the join fails, fullName stays empty while the answer still
        // carries host, port and TXT.
        if (name && type && domain && avahi_service_name_join(joined, sizeof(joined), name, type, domain) == 0)
            fullName = QString::fromUtf8(joined);
        self->m_listener.resolveAnswer(id, 0, interfaceIndexOf(interfaceIndex), 0, fullName, dotted(hostName), port,
                                       txtBytes(txt));
    }

    static void address(AvahiRecordBrowser *browser, AvahiIfIndex interfaceIndex, AvahiProtocol,
                        AvahiBrowserEvent event, const char *name, uint16_t, uint16_t type, const void *data,
                        size_t size, AvahiLookupResultFlags, void *userdata)
    {
        auto *operation = static_cast<PXAvahiDiscovery::Operation *>(userdata);
        // Read before any listener call, which may release the operation.
        PXAvahiDiscovery *self = operation->owner;
        const PXDiscovery::Backend::OperationID id = operation->id;
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            // Every answer of a record browser may be followed by more until it says all for now.
            const quint32 flags = PXDiscovery::moreComing | (event == AVAHI_BROWSER_NEW ? PXDiscovery::add : 0u);
            // The address text is null for a record that is neither a 4-byte A nor a 16-byte AAAA.
            self->m_listener.addressAnswer(id, flags, interfaceIndexOf(interfaceIndex), 0, dotted(name),
                                           addressText(type, data, size, interfaceIndex));
            break;
        }
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_FAILURE: {
            // A browser that could not be made is null and counts as ended, so a lookup with one
            // family still ends: with the AAAA browser null, the A browser's all-for-now alone
            // calls addressLookupEnded.
            const int which = browser == operation->addresses[0] ? 0 : 1;
            operation->ended[which] = true;
            const bool ended = (operation->ended[0] || !operation->addresses[0])
                && (operation->ended[1] || !operation->addresses[1]);
            if (ended)
                self->m_listener.addressLookupEnded(id);
            break;
        }
        default:
            break;
        }
    }
};

PXAvahiDiscovery::PXAvahiDiscovery(Listener &listener)
    : m_listener(listener)
{
}

PXAvahiDiscovery::~PXAvahiDiscovery()
{
    // Freeing the client frees every browser and resolver made with it.
    m_operations.clear();
    if (m_client)
        avahi_client_free(m_client);
}

bool PXAvahiDiscovery::connect()
{
    // The client is made once; after that the answer only reflects whether its state callback has
    // since reported failure.
    if (m_client)
        return !m_failed;
    // A client that could not be made is not retried.
    if (m_failed)
        return false;
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL the call fails at once when no daemon is on the bus, which is
    // what lets a scan learn quickly that DNS-SD could not run.
    m_client = avahi_client_new(m_poll.poll(), AvahiClientFlags(0), &PXAvahiDiscoveryCallbacks::client, this, &error);
    if (!m_client) {
        m_failed = true;
        m_listener.backendUnavailable(QString::fromUtf8(avahi_strerror(error)));
        return false;
    }
    // Returning !m_failed rather than true honours a failure that the state callback reported
    // while the client was being made.
    return !m_failed;
}

bool PXAvahiDiscovery::startBrowse(const QString &type, const QString &domain)
{
    if (!connect())
        return false;
    const QByteArray domainText = bare(domain);
    // An empty or root domain passes null, which lets Avahi browse its default domain.
    const char *domainArg = domainText.isEmpty() || domainText == "." ? nullptr : domainText.constData();
    // A service-type query goes to Avahi's type browser, whose answers browseTypes reshapes into
    // the meta-query's form.
    if (PXDiscovery::isServiceTypeQuery(type)) {
        m_typeBrowser = avahi_service_type_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, domainArg,
                                                       AvahiLookupFlags(0), &PXAvahiDiscoveryCallbacks::browseTypes,
                                                       this);
        if (!m_typeBrowser)
            qCDebug(lcProbes) << "Avahi type browse failed:" << avahi_strerror(avahi_client_errno(m_client));
        return m_typeBrowser != nullptr;
    }
    m_browser = avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, bare(type).constData(),
                                          domainArg, AvahiLookupFlags(0), &PXAvahiDiscoveryCallbacks::browse, this);
    if (!m_browser)
        qCDebug(lcProbes) << "Avahi browse of" << type << "failed:" << avahi_strerror(avahi_client_errno(m_client));
    return m_browser != nullptr;
}

void PXAvahiDiscovery::stopBrowse()
{
    if (m_browser)
        avahi_service_browser_free(std::exchange(m_browser, nullptr));
    if (m_typeBrowser)
        avahi_service_type_browser_free(std::exchange(m_typeBrowser, nullptr));
    // With the presence map cleared, a later browse reports every instance afresh as added.
    m_presence.clear();
}

void PXAvahiDiscovery::instanceEvent(bool added, int interfaceIndex, int protocol, const QString &name,
                                     const QString &type, const QString &domain)
{
    const quint32 index = interfaceIndexOf(interfaceIndex);
    // Events with a null name, type or domain skip the bookkeeping and are passed on as they came.
    if (!name.isNull() && !type.isNull() && !domain.isNull()) {
        // NUL separators keep fields from running together, and the interface index is part of the
        // key, so one instance on two interfaces is counted twice.
        const QString key = name + QChar(0) + type + QChar(0) + domain + QChar(0) + QString::number(index);
        const unsigned bit = protocolBit(AvahiProtocol(protocol));
        auto it = m_presence.find(key);
        const unsigned before = it == m_presence.end() ? 0u : it.value();
        // Worked through: seen on IPv4 (0 to 1) is passed on as an add; then on IPv6 (1 to 3) is
        // swallowed; IPv4 gone (3 to 2) is swallowed; IPv6 gone (2 to 0) is passed on as a remove.
        const unsigned after = added ? (before | bit) : (before & ~bit);
        if (after == 0)
            m_presence.remove(key);
        else
            m_presence.insert(key, after);
        // The same instance seen over the other transport changes nothing. A withdrawal of an
        // instance never seen is passed on; the browser ignores it.
        if (before != 0 && after != 0)
            return;
    }
    // The flags carry only add, and the error is 0.
    m_listener.browseAnswer(added ? PXDiscovery::add : 0u, index, 0, name, type, domain);
}

PXDiscovery::Backend::OperationID PXAvahiDiscovery::startResolve(quint32 interfaceIndex, const QString &name,
                                                                 const QString &type, const QString &domain)
{
    if (!connect())
        return 0;
    auto operation = std::make_unique<Operation>();
    operation->owner = this;
    // Ids start at 1 and only grow, which keeps 0 free to mean failure, as the returns of 0 here
    // show.
    operation->id = m_nextOperation++;
    // The address comes from the lookup that follows, for both families.
    operation->resolver = avahi_service_resolver_new(
        m_client, AvahiIfIndex(interfaceIndex), AVAHI_PROTO_UNSPEC, name.toUtf8().constData(), bare(type).constData(),
        bare(domain).constData(), AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, &PXAvahiDiscoveryCallbacks::resolve,
        operation.get());
    // On failure no Avahi object refers to the Operation, so the unique_ptr frees it on return.
    if (!operation->resolver) {
        qCDebug(lcProbes) << "Avahi resolve of" << name << "failed:" << avahi_strerror(avahi_client_errno(m_client));
        return 0;
    }
    const OperationID id = operation->id;
    m_operations.emplace(id, std::move(operation));
    return id;
}

PXDiscovery::Backend::OperationID PXAvahiDiscovery::startAddressLookup(quint32 interfaceIndex, const QString &host)
{
    if (!connect())
        return 0;
    auto operation = std::make_unique<Operation>();
    operation->owner = this;
    operation->id = m_nextOperation++;
    operation->host = host;
    const QByteArray name = bare(host);
    const quint16 types[2] = {AVAHI_DNS_TYPE_A, AVAHI_DNS_TYPE_AAAA};
    // Both browsers are tried; if one cannot be made, the lookup goes on with the other.
    for (int i = 0; i < 2; ++i) {
        operation->addresses[i] = avahi_record_browser_new(m_client, AvahiIfIndex(interfaceIndex), AVAHI_PROTO_UNSPEC,
                                                           name.constData(), AVAHI_DNS_CLASS_IN, types[i],
                                                           AvahiLookupFlags(0), &PXAvahiDiscoveryCallbacks::address,
                                                           operation.get());
    }
    // Only when neither family could start does the lookup fail.
    if (!operation->addresses[0] && !operation->addresses[1]) {
        qCDebug(lcProbes) << "Avahi address lookup of" << host
                          << "failed:" << avahi_strerror(avahi_client_errno(m_client));
        return 0;
    }
    const OperationID id = operation->id;
    m_operations.emplace(id, std::move(operation));
    return id;
}

void PXAvahiDiscovery::release(OperationID id)
{
    auto it = m_operations.find(id);
    // Unknown or already released ids do nothing, so releasing twice is a no-op.
    if (it == m_operations.end())
        return;
    // The Operation is taken out of the map first and deleted at the end of scope, after its Avahi
    // objects, which hold it as userdata.
    std::unique_ptr<Operation> operation = std::move(it->second);
    m_operations.erase(it);
    if (operation->resolver)
        avahi_service_resolver_free(operation->resolver);
    for (AvahiRecordBrowser *browser : operation->addresses) {
        if (browser)
            avahi_record_browser_free(browser);
    }
}

std::unique_ptr<PXDiscovery::Backend> PXDiscovery::makeAvahiBackend(Backend::Listener &listener)
{
    // The backend is bound to the listener it is given, and that listener must outlive it.
    return std::make_unique<PXAvahiDiscovery>(listener);
}
