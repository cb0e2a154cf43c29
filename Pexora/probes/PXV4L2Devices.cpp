/*
 * Reads what a V4L2 device node offers through its ioctls. query() opens the node without
 * blocking, checks that it is a character device and sends VIDIOC_QUERYCAP. For a capture node it
 * then lists up to maxFormats formats, each with up to maxFrameSizes frame sizes. Descriptor
 * closes the node on every return path, and retryingIoctl repeats calls that a signal interrupted.
 * deviceNodes() and fourCC() work only on names and codes and open nothing.
 */
#include "Pexora/probes/PXV4L2Devices.h"

#include "Pexora/probes/PXProbesLog.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Driver strings are fixed arrays that need not end in a zero byte.
template<size_t N>
QString fixedText(const __u8 (&bytes)[N])
{
    const char *text = reinterpret_cast<const char *>(bytes);
    // strnlen stops at the first zero byte or at N, whichever comes first, so an array filled to
    // the end is read whole without running past it.
    return QString::fromUtf8(text, qsizetype(::strnlen(text, N))).trimmed();
}

int retryingIoctl(int fd, unsigned long request, void *argument)
{
    int rc;
    do {
        rc = ::ioctl(fd, request, argument);
    } while (rc == -1 && errno == EINTR);
    return rc;
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QList<QSize> frameSizes(int fd, quint32 pixelFormat)
{
    QList<QSize> sizes;
    for (int i = 0; i < PXV4L2Devices::maxFrameSizes; ++i) {
        v4l2_frmsizeenum size{};
        size.index = quint32(i);
        size.pixel_format = pixelFormat;
        // The V4L2 enumeration ioctls report the end of a list by failing for the first index past
        // the last entry, so the first failure ends the loop.
        if (retryingIoctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            // Widths and heights are unsigned 32-bit values; clamping them to INT_MAX keeps the
            // cast to int from wrapping to a negative number.
            sizes.append(QSize(int(qMin<quint32>(size.discrete.width, INT_MAX)),
                               int(qMin<quint32>(size.discrete.height, INT_MAX))));
        } else {
            // A continuous or stepwise range: its bounds say enough.
            sizes.append(QSize(int(qMin<quint32>(size.stepwise.min_width, INT_MAX)),
                               int(qMin<quint32>(size.stepwise.min_height, INT_MAX))));
            sizes.append(QSize(int(qMin<quint32>(size.stepwise.max_width, INT_MAX)),
                               int(qMin<quint32>(size.stepwise.max_height, INT_MAX))));
            // A stepwise or continuous range is reported only at index 0, so the loop ends after
            // recording its minimum and maximum.
            break;
        }
    }
    return sizes;
}

QList<PXV4L2Devices::Format> formats(int fd, quint32 bufferType)
{
    QList<PXV4L2Devices::Format> list;
    for (int i = 0; i < PXV4L2Devices::maxFormats; ++i) {
        v4l2_fmtdesc description{};
        description.index = quint32(i);
        description.type = bufferType;
        if (retryingIoctl(fd, VIDIOC_ENUM_FMT, &description) != 0)
            break;
        PXV4L2Devices::Format format;
        format.pixelFormat = description.pixelformat;
        format.description = fixedText(description.description);
        format.flags = description.flags;
        format.frameSizes = frameSizes(fd, description.pixelformat);
        list.append(format);
    }
    return list;
}

} // namespace

std::optional<PXV4L2Devices::Device> PXV4L2Devices::query(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        qCDebug(lcProbes) << "cannot open" << path << ::strerror(errno);
        return std::nullopt;
    }
    struct stat status{};
    // A path that opens but is not a character device, such as a regular file, is rejected before
    // any ioctl is sent.
    if (::fstat(fd.get(), &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    v4l2_capability capability{};
    if (retryingIoctl(fd.get(), VIDIOC_QUERYCAP, &capability) != 0) {
        qCDebug(lcProbes) << "not a V4L2 device" << path << ::strerror(errno);
        return std::nullopt;
    }
    Device device;
    device.path = path;
    device.driver = fixedText(capability.driver);
    device.card = fixedText(capability.card);
    device.busInfo = fixedText(capability.bus_info);
    device.capabilities = capability.capabilities;
    device.deviceCaps = capability.device_caps;
    const quint32 caps = nodeCapabilities(device);
    // The node's own capabilities decide. Single-planar capture is preferred when a node reports
    // both kinds, and a node with neither keeps an empty format list.
    if (caps & V4L2_CAP_VIDEO_CAPTURE)
        device.formats = formats(fd.get(), V4L2_BUF_TYPE_VIDEO_CAPTURE);
    else if (caps & V4L2_CAP_VIDEO_CAPTURE_MPLANE)
        device.formats = formats(fd.get(), V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE);
    return device;
}

quint32 PXV4L2Devices::nodeCapabilities(const Device &device)
{
    return (device.capabilities & V4L2_CAP_DEVICE_CAPS) ? device.deviceCaps : device.capabilities;
}

bool PXV4L2Devices::isCapture(const Device &device)
{
    return (nodeCapabilities(device) & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

QStringList PXV4L2Devices::deviceNodes(const QString &root)
{
    const QDir dir(root);
    QStringList names = dir.entryList({QStringLiteral("video*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    auto number = [](const QString &name) -> qint64 {
        bool ok = false;
        const qint64 n = QStringView(name).mid(5).toLongLong(&ok);
        // The text after "video" must parse as a non-negative number; otherwise, as for "video" or
        // "videoX", the name sorts after every numbered one.
        return ok && n >= 0 ? n : std::numeric_limits<qint64>::max();
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const qint64 na = number(a);
        const qint64 nb = number(b);
        // When the numbers are equal, as for two unnumbered names or for "video01" and "video1",
        // plain text order decides.
        return na != nb ? na < nb : a < b;
    });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths.append(dir.filePath(name));
    return paths;
}

QString PXV4L2Devices::fourCC(quint32 pixelFormat)
{
    QString text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((pixelFormat >> shift) & 0xFF);
        // Bytes are read from the least significant upward, which is the character order of a V4L2
        // four-character code. Bytes outside printable ASCII show as '.'.
        text += (c >= 0x20 && c < 0x7F) ? QLatin1Char(c) : QLatin1Char('.');
    }
    return text;
}
