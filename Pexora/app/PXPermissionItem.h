#pragma once

#include "Pexora/app/PXPermission.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// One platform permission: its kind, its current status and the way to ask for it. The screens
// and the start-up re-check work through this interface alone. Main thread only.
class PXPermissionItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PXPermission::PXPermissionStatus status READ status NOTIFY statusChanged)
public:
    using Kind = PXPermission::PXPermissionKind;
    using Status = PXPermission::PXPermissionStatus;
    using Completion = std::function<void()>;
    using StatusCallback = std::function<void(Status)>;

    ~PXPermissionItem() override;

    Kind kind() const { return m_kind; }
    Status status() const { return m_status; }

    // Reads the platform's authorization again and sets the status from it.
    virtual void refresh() = 0;
    // Asks for the permission and returns at once. The completion runs exactly once, on the main
    // thread and never inside this call, when the request is over. A request made while an
    // earlier one is still running joins it: both completions run when it ends.
    virtual void request(Completion completion) = 0;

    // Calls `callback` with the current status at once, then with every status assigned later,
    // a value equal to the previous one included, until `context` goes away or the connection
    // is disconnected.
    QMetaObject::Connection subscribe(QObject *context, StatusCallback callback);

    // Whether a request is running, that is whether completions are waiting.
    bool isRequestPending() const { return !m_completions.empty(); }

    // One plain line about how the status was learnt, for the user; empty when there is none.
    QString note() const { return m_note; }

Q_SIGNALS:
    // Only when the value changed.
    void statusChanged(PXPermission::PXPermissionStatus status);
    // On every assignment, also of an equal value: what subscribers receive.
    void statusAssigned(PXPermission::PXPermissionStatus status);
    void noteChanged(const QString &note);

protected:
    explicit PXPermissionItem(Kind kind, QObject *parent = nullptr);

    void setStatus(Status status);
    void setNote(const QString &note);
    // Stores the completion of a request; true when it is the first, so the probe must start.
    bool addCompletion(Completion completion);
    // Ends the running request: every waiting completion runs once. Completions stored while
    // they run belong to the next request.
    void finishRequest();

private:
    const Kind m_kind;
    Status m_status = Status::notDetermined;
    QString m_note;
    std::vector<Completion> m_completions;
};
