#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// What the application shell uses of the account model: its start, the service status it
// caches, a refresh when the window becomes active and the check of the stored credential.
// The shell depends on this alone, so the full model takes the stand-in's place without
// touching the screens. Main thread.
class PXAccountModelInterface : public QObject
{
    Q_OBJECT
public:
    // The part of the service status the shell reads.
    struct ServiceStatus {
        // Present and true when the service no longer supports this version.
        std::optional<bool> isDeprecated;
        friend bool operator==(const ServiceStatus &, const ServiceStatus &) = default;
    };

    // The process's account model: the application's real one unless another was installed.
    static PXAccountModelInterface &shared();
    // Installs `model` as the process's account model (at start-up, or in tests).
    static void setShared(std::unique_ptr<PXAccountModelInterface> model);

    ~PXAccountModelInterface() override;

    // Starts watching connectivity and the check-in loop; a second call does nothing.
    virtual void start() = 0;
    // The service's answer for this version: absent until a check-in or a cached snapshot.
    virtual std::optional<ServiceStatus> status() const = 0;
    // True while the status was taken from a snapshot of another version of the program.
    virtual bool statusIsProvisional() const = 0;
    // Whether a status can still arrive; false when no service is configured, so nobody waits.
    virtual bool canLearnStatus() const { return true; }
    // Starts one check-in with the service and returns at once.
    virtual void refreshOnActivation() = 0;
    // Checks the stored sign-in credential; `done` runs once on the main thread when it is over.
    virtual void verifyAppleCredential(std::function<void()> done) = 0;

    // Whether the status says this version is no longer supported.
    bool isUpdateRequired() const;

Q_SIGNALS:
    // The status or its provisional flag changed.
    void statusChanged();

protected:
    using QObject::QObject;
};
