/*
 * Publishes one DNS-SD service through PXDiscovery::Service. It turns the registration's
 * established, failed and name-conflict signals into a single outcome signal. On a name conflict
 * it registers again under a numbered name, at most 16 times. After stop(), no outcome is emitted.
 */
#include "Pexora/app/PXPermissionPublication.h"

#include "Pexora/app/PXAppLog.h"
#include "Pexora/probes/PXDiscoveryService.h"

#include <QRegularExpression>

namespace {

// Another host holding our name is no refusal: the service moves on to "Name #2", "Name #3"...
// as DNS-SD responders do. Past this many tries the answer stays open rather than denied.
constexpr int maxRenames = 16;

QString alternativeName(const QString &name)
{
    // Examples: "LocalNetworkPrivacy" gives "LocalNetworkPrivacy #2"; "X #2" gives "X #3"; "X
    // #999999" fails the bound check and gives "X #999999 #2".
    static const QRegularExpression numbered(QStringLiteral("^(.*) #([0-9]+)$"));
    const QRegularExpressionMatch match = numbered.match(name);
    if (match.hasMatch()) {
        bool ok = false;
        const qint64 number = match.captured(2).toLongLong(&ok);
        if (ok && number < 999999)
            return match.captured(1) + QStringLiteral(" #") + QString::number(number + 1);
    }
    return name + QStringLiteral(" #2");
}

// The publication through the Avahi daemon, one registration at a time.
class SystemPublication final : public PXPermissionPublication
{
public:
    explicit SystemPublication(const Service &service)
        : PXPermissionPublication(service)
        , m_name(service.name)
    {
    }

    ~SystemPublication() override { stop(); }

    void publish() override
    {
        // publish() acts only when no registration is running, and never after stop().
        if (m_registration || m_done)
            return;
        registerAs(m_name);
    }

    void stop() override
    {
        m_done = true;
        m_registration.reset();
    }

private:
    void registerAs(const QString &name)
    {
        m_name = name;
        // The previous registration is destroyed before its successor is made.
        m_registration.reset();
        const Service &s = service();
        // The optional text is passed on as it is; absent means an empty TXT record.
        m_registration = std::make_unique<PXDiscovery::Service>(s.domain, s.type, name, s.port, s.text);
        PXDiscovery::Service *registration = m_registration.get();
        // The registration reports from its own thread; these run here, queued.
        connect(registration, &PXDiscovery::Service::established, this, [this, registration] {
            // Every handler checks that its registration is still the current one, so reports from
            // a replaced registration are ignored.
            if (registration == m_registration.get())
                finish(Outcome::published);
        });
        connect(registration, &PXDiscovery::Service::failed, this, [this, registration](const QString &reason) {
            if (registration != m_registration.get())
                return;
            qCDebug(lcApp) << "publication of" << m_name << "failed:" << reason;
            // A missing responder is reported as unavailable, and any other refusal as failed.
            finish(registration->responderMissing() ? Outcome::unavailable : Outcome::failed);
        });
        connect(registration, &PXDiscovery::Service::nameConflict, this, [this, registration] {
            if (registration != m_registration.get())
                return;
            // The 17th conflict ends with stopped, which leaves the permission undetermined if it
            // has not been answered yet.
            if (++m_renames > maxRenames) {
                finish(Outcome::stopped);
                return;
            }
            const QString next = alternativeName(m_name);
            qCDebug(lcApp) << "publication name" << m_name << "is taken; trying" << next;
            registerAs(next);
        });
        registration->registerService();
    }

    void finish(Outcome result)
    {
        // Once stop() has set m_done, no outcome is emitted, even if a signal was already queued.
        if (m_done)
            return;
        Q_EMIT outcome(result);
    }

    QString m_name;
    std::unique_ptr<PXDiscovery::Service> m_registration;
    int m_renames = 0;
    bool m_done = false;
};

} // namespace

PXPermissionPublication::PXPermissionPublication(const Service &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

PXPermissionPublication::~PXPermissionPublication() = default;

std::unique_ptr<PXPermissionPublication> PXPermissionPublication::makeSystem(const Service &service)
{
    return std::make_unique<SystemPublication>(service);
}
