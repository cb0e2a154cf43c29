// A helper process for the device-layer tests: what one launch of a program sees of the keychain
// and of its device identity, printed on one line. Tests start it in the environments they mean
// (a real Secret Service, no session bus, a locked one) and across several launches.
//
//   quorix_device_probe keychain
//       writes, reads, removes and lists one item: "write=S read=S data=HEX remove=S list=S"
//   quorix_device_probe save
//       writes one item: "write=S"
//   quorix_device_probe look
//       reads, updates (the raw call), removes and lists that item without writing it first:
//       "read=S data=HEX update=S remove=S list=S"
//   quorix_device_probe sequence
//       writes, reads, writes again, removes and lists one item, timing the first call apart from
//       the rest: "write=S read=S write=S remove=S list=S first=MS rest=MS"
//   quorix_device_probe device-id BUNDLE MACHINE_ID_PATH
//       prints the device identifier

#include "QuorixDevice/DeviceIdentity.h"
#include "QuorixDevice/KeychainItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

int statusOf(const std::optional<KeychainFailure> &failure)
{
    return failure ? failure->status() : KeychainStatusCode::success;
}

KeychainItem probeItem()
{
    return KeychainItem(QStringLiteral("com.vornel.Quorix.probe"), QStringLiteral("probe"), QStringLiteral("Probe"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);

    if (args.size() == 2 && args.at(1) == QLatin1String("keychain")) {
        const KeychainItem item = probeItem();
        const std::optional<KeychainFailure> written = item.write(QByteArray("kept?"));
        const KeychainRead read = item.read();
        const std::optional<KeychainFailure> removed = item.write(std::nullopt);
        QList<KeychainItemAttributes> listed;
        const KeychainStatus list = KeychainCalls::secretService().list(std::nullopt, std::nullopt, &listed);
        out << "write=" << statusOf(written) << " read=" << statusOf(read.failure) << " data="
            << (read.data ? QString::fromLatin1(read.data->toHex()) : QStringLiteral("none")) << " remove="
            << statusOf(removed) << " list=" << list << Qt::endl;
        return 0;
    }
    if (args.size() == 2 && args.at(1) == QLatin1String("save")) {
        out << "write=" << statusOf(probeItem().write(QByteArray("kept?"))) << Qt::endl;
        return 0;
    }
    if (args.size() == 2 && args.at(1) == QLatin1String("look")) {
        const KeychainItem item = probeItem();
        const KeychainCalls calls = KeychainCalls::secretService();
        const KeychainRead read = item.read();
        const KeychainStatus updated = calls.update(item.query(), QByteArray("changed"));
        const std::optional<KeychainFailure> removed = item.write(std::nullopt);
        QList<KeychainItemAttributes> listed;
        const KeychainStatus list = calls.list(std::nullopt, std::nullopt, &listed);
        out << "read=" << statusOf(read.failure) << " data="
            << (read.data ? QString::fromLatin1(read.data->toHex()) : QStringLiteral("none")) << " update=" << updated
            << " remove=" << statusOf(removed) << " list=" << list << Qt::endl;
        return 0;
    }
    if (args.size() == 2 && args.at(1) == QLatin1String("sequence")) {
        const KeychainItem item = probeItem();
        QElapsedTimer clock;
        clock.start();
        const std::optional<KeychainFailure> written = item.write(QByteArray("kept?"));
        const qint64 first = clock.restart();
        const KeychainRead read = item.read();
        const std::optional<KeychainFailure> rewritten = item.write(QByteArray("again"));
        const std::optional<KeychainFailure> removed = item.write(std::nullopt);
        QList<KeychainItemAttributes> listed;
        const KeychainStatus list = KeychainCalls::secretService().list(std::nullopt, std::nullopt, &listed);
        const qint64 rest = clock.elapsed();
        out << "write=" << statusOf(written) << " read=" << statusOf(read.failure) << " write=" << statusOf(rewritten)
            << " remove=" << statusOf(removed) << " list=" << list << " first=" << first << " rest=" << rest
            << Qt::endl;
        return 0;
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("device-id")) {
        DeviceIdentity::Sources sources;
        sources.machineIDPath = args.at(3);
        out << DeviceIdentity::current(args.at(2), sources).id << Qt::endl;
        return 0;
    }
    QTextStream(stderr) << "usage: quorix_device_probe keychain | save | look | sequence | device-id BUNDLE MACHINE_ID_PATH" << Qt::endl;
    return 64;
}
