#pragma once

// What the framework view tests share: a service client and a promoted-apps model on the fake
// HTTPS service, icons made on the spot, a link opener that answers from a table, and zbarimg.

#include "QuorixFakeService.h"

#include "QuorixUI/LinkOpener.h"

#include "QuorixPromo/PromoModel.h"
#include "QuorixTransport/NetworkTransport.h"
#include "QuorixTransport/QuorixClient.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace PromoTest {

inline constexpr int wait = 30000;
inline const QByteArray appsPath = "/pexora/v1/apps";

inline QuorixClient client(const QuorixFakeService &fake)
{
    ClientIdentity identity;
    identity.bundleID = QStringLiteral("com.vornel.pexora");
    identity.version = QStringLiteral("1.0");
    identity.channel = DistributionChannel::direct();
    auto transport = std::make_shared<NetworkTransport>(NetworkTransport::Settings{fake.caCertificates()});
    return QuorixClient(QuorixConfiguration{QStringLiteral("pexora"), fake.baseUrl(), QStringLiteral("pexora")},
                        identity, transport, [] { return true; });
}

// A model with settings of its own in `dir`.
struct Model
{
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<PromoModel> model;

    Model(const QuorixFakeService &fake, const QTemporaryDir &dir, const QByteArray &cache = {})
        : settings(std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
    {
        if (!cache.isEmpty())
            settings->setValue(QStringLiteral("Quorix.otherApps"), cache);
        model = std::make_unique<PromoModel>(client(fake), settings.get(), QStringLiteral("Quorix.otherApps"), false);
    }
};

inline QByteArray listOf(const QByteArrayList &apps)
{
    return "{\"apps\":[" + apps.join(',') + "]}";
}

inline QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A square icon in two colours, as PNG.
inline QByteArray iconPng(const QColor &top, const QColor &bottom, int side = 512)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(top);
    {
        QPainter painter(&image);
        painter.fillRect(0, side / 2, side, side - side / 2, bottom);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), side / 5.0, side / 5.0);
    }
    return png(image);
}

inline QuorixFakeService::Answer file(const QByteArray &body, const QByteArray &type = "image/png")
{
    QuorixFakeService::Answer a;
    a.status = 200;
    a.headers = {{"Content-Type", type}};
    a.body = body;
    return a;
}

// Answers every link from a table of schemes it takes, after a turn of the event loop, and
// records what it was asked.
class TableLinkOpener : public QObject, public LinkOpener
{
public:
    QSet<QString> handledSchemes;
    QStringList asked;

    void open(const QuorixLink &link, Handled done) override
    {
        asked.append(link.text());
        const bool handled = handledSchemes.contains(link.scheme());
        QTimer::singleShot(0, this, [done, handled] { done(handled); });
    }
};

// What zbarimg reads from a PNG file: the decoded texts, one per line; empty when it finds none.
inline QString zbarDecode(const QImage &image, QString *error = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path, "PNG")) {
        if (error)
            *error = QStringLiteral("cannot write the image");
        return {};
    }
    QProcess zbar;
    zbar.setProgram(QStringLiteral("zbarimg"));
    zbar.setArguments({QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path});
    QSignalSpy done(&zbar, &QProcess::finished);
    zbar.start();
    if (!done.wait(wait)) {
        if (error)
            *error = QStringLiteral("zbarimg did not finish: ") + zbar.errorString();
        return {};
    }
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

} // namespace PromoTest
