#pragma once

#include "Pexora/app/PXPermissionItem.h"
#include "Pexora/engine/PXScanner.h"
#include "Pexora/engine/PXScriptedScanProbes.h"

#include <QSettings>
#include <QStandardPaths>

#include <chrono>
#include <memory>
#include <optional>

// A permission item whose requests the test answers: at once with a preset status, or by hand.
class PXShellTestItem : public PXPermissionItem
{
    Q_OBJECT
public:
    explicit PXShellTestItem(Kind kind = Kind::network1, Status status = Status::notDetermined)
        : PXPermissionItem(kind)
    {
        setStatus(status);
    }

    void refresh() override { ++refreshes; }
    void request(Completion completion) override
    {
        ++requests;
        if (addCompletion(std::move(completion)) && answer) {
            QMetaObject::invokeMethod(this, [this] {
                if (answer)
                    setStatus(*answer);
                finishRequest();
            }, Qt::QueuedConnection);
        }
    }
    // Ends the running request by hand.
    void complete(Status status)
    {
        setStatus(status);
        finishRequest();
    }

    // The status every request ends with; none: requests wait for complete().
    std::optional<Status> answer;
    int requests = 0;
    int refreshes = 0;
};

namespace PXShellTest {

using namespace std::chrono_literals;

// Settings and data go to the test's own directories.
inline void isolateSettings(bool hasGrantedPermissions)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings settings;
    settings.clear();
    if (hasGrantedPermissions)
        settings.setValue(QStringLiteral("hasGrantedPermissions"), true);
    settings.sync();
}

// A scanner over scripted probes: one camera at 10.77.0.10 that answers RTSP with video.
inline PXScanner::Handle scriptedScanner(std::shared_ptr<PXScriptedScanProbes> *probesOut = nullptr)
{
    PXScriptedScanProbes::Script script;
    script.arpLists = {{20ms, {PXArpService{QStringLiteral("10.77.0.10"), QStringLiteral("00:11:22:33:44:55"),
                                            std::nullopt}}}};
    PXRtspProbeResult camera;
    camera.address = QStringLiteral("10.77.0.10");
    camera.port = 554;
    camera.statusCode = 200;
    camera.hasVideo = true;
    script.hosts.insert(QStringLiteral("10.77.0.10"), {30ms, {camera}, {}, false});
    auto probes = std::make_shared<PXScriptedScanProbes>(script);
    if (probesOut)
        *probesOut = probes;
    PXScanner::Config config;
    config.observationWindow = 600ms;
    config.presentationDelay = 50ms;
    return PXScanner::create(probes, config);
}

} // namespace PXShellTest
