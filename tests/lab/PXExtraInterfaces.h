#pragma once

#include "PXTestLab.h"

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

// Interfaces of a developer's machine that are not the user's network, made in the test's own
// namespace next to the lab link, and removed again with this object:
// - "pxwide0": a container bridge, 10.200.0.1/16, whose one port is up (so it has carrier);
// - "pxnoport0": a bridge with no port, 10.201.0.1/24 (no carrier);
// - "pxtun0": a VPN's point-to-point tunnel with carrier (this object holds it open), 10.202.0.1/16;
// - "pxtun1": a tunnel that nothing holds open (no carrier), 10.203.0.1/24.
// This kernel has no dummy interfaces; the port-less bridge stands in for one without carrier.
class PXExtraInterfaces
{
public:
    static inline const QString wideBridge = QStringLiteral("pxwide0");
    static inline const QString emptyBridge = QStringLiteral("pxnoport0");
    static inline const QString tunnel = QStringLiteral("pxtun0");
    static inline const QString idleTunnel = QStringLiteral("pxtun1");

    PXExtraInterfaces() = default;
    ~PXExtraInterfaces() { remove(); }
    PXExtraInterfaces(const PXExtraInterfaces &) = delete;
    PXExtraInterfaces &operator=(const PXExtraInterfaces &) = delete;

    // False, with errorString() set, when any of them could not be made.
    bool create()
    {
        m_created = true;
        // The bridge port's peer stays in this namespace without any address of its own.
        const QList<QStringList> steps = {
            {"link", "add", wideBridge, "type", "bridge"},
            {"addr", "add", "10.200.0.1/16", "dev", wideBridge},
            {"link", "add", "pxwidep0", "type", "veth", "peer", "name", "pxwidep1"},
            {"link", "set", "pxwidep0", "master", wideBridge},
            {"link", "set", "pxwidep0", "up"},
            {"link", "set", wideBridge, "up"},
            {"link", "add", emptyBridge, "type", "bridge"},
            {"addr", "add", "10.201.0.1/24", "dev", emptyBridge},
            {"link", "set", emptyBridge, "up"},
            {"tuntap", "add", "dev", idleTunnel, "mode", "tun"},
            {"addr", "add", "10.203.0.1/24", "dev", idleTunnel},
            {"link", "set", idleTunnel, "up"},
        };
        for (const QStringList &step : steps) {
            if (!ip(step))
                return false;
        }
        if (PXTestLab::run({QStringLiteral("sysctl"), QStringLiteral("-qw"),
                            QStringLiteral("net.ipv6.conf.pxwidep1.disable_ipv6=1")}) != 0)
            return fail(QStringLiteral("sysctl disable_ipv6"));
        if (!ip({"link", "set", "pxwidep1", "up"}))
            return false;

        m_tunFd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        if (m_tunFd < 0)
            return fail(QStringLiteral("/dev/net/tun: ") + QString::fromLocal8Bit(strerror(errno)));
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        const QByteArray name = tunnel.toLatin1();
        std::memcpy(request.ifr_name, name.constData(), size_t(name.size()));
        if (::ioctl(m_tunFd, TUNSETIFF, &request) < 0)
            return fail(QStringLiteral("TUNSETIFF: ") + QString::fromLocal8Bit(strerror(errno)));
        return ip({"addr", "add", "10.202.0.1/16", "dev", tunnel}) && ip({"link", "set", tunnel, "up"});
    }

    void remove()
    {
        if (!std::exchange(m_created, false))
            return;
        if (m_tunFd >= 0)
            ::close(std::exchange(m_tunFd, -1));
        // The tunnel this object held open went with its descriptor.
        for (const QString &name : {wideBridge, emptyBridge, QStringLiteral("pxwidep0"), idleTunnel})
            PXTestLab::run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), name});
    }

    QString errorString() const { return m_error; }

private:
    bool ip(const QStringList &args)
    {
        QByteArray out;
        if (PXTestLab::run(QStringList{QStringLiteral("ip")} + args, &out) == 0)
            return true;
        return fail(QStringLiteral("ip ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                    + QString::fromLocal8Bit(out.trimmed()));
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    bool m_created = false;
    int m_tunFd = -1;
    QString m_error;
};
