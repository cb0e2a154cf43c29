#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The video capture devices of this computer as V4L2 shows them: device nodes named video* under
// a device root, each asked for its capabilities with VIDIOC_QUERYCAP and for its formats. The
// query is a function so tests can stand a fixture tree with fake capabilities in for /dev.
class PXV4L2Devices
{
public:
    PXV4L2Devices() = delete;

    struct Format {
        quint32 pixelFormat = 0; // V4L2 four-character code
        QString description;
        quint32 flags = 0; // V4L2_FMT_FLAG_*
        QList<QSize> frameSizes;
        friend bool operator==(const Format &, const Format &) = default;
    };

    struct Device {
        QString path; // the device node
        QString driver;
        QString card;
        QString busInfo;
        quint32 capabilities = 0; // of the whole physical device
        quint32 deviceCaps = 0;   // of this node, valid when capabilities has V4L2_CAP_DEVICE_CAPS
        QList<Format> formats;
        friend bool operator==(const Device &, const Device &) = default;
    };

    // Absent when the node cannot be opened or is no V4L2 device. Opening is the authorization:
    // a node this user may not open is not listed.
    using Query = std::function<std::optional<Device>(const QString &path)>;

    static constexpr int maxFormats = 64;
    static constexpr int maxFrameSizes = 64;

    // Opens the node without blocking and asks the driver; never streams.
    static std::optional<Device> query(const QString &path);

    // The capabilities of this node: device_caps when the driver fills it, else the device's.
    static quint32 nodeCapabilities(const Device &device);
    // Whether the node captures video (single- or multi-planar); metadata and output nodes do not.
    static bool isCapture(const Device &device);

    // The paths of the entries of `root` whose names begin with "video", in the order of the
    // number that follows ("video2" before "video10"), names without a number last.
    static QStringList deviceNodes(const QString &root);

    static QString fourCC(quint32 pixelFormat);
};
