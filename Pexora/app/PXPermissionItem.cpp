/*
 * The common base of permission items: it stores the status, the note and the completions of the
 * running request. A subclass's request() calls addCompletion and starts a probe only when it
 * returns true, then calls finishRequest once the answer is known.
 */
#include "Pexora/app/PXPermissionItem.h"

PXPermissionItem::PXPermissionItem(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
}

PXPermissionItem::~PXPermissionItem() = default;

QMetaObject::Connection PXPermissionItem::subscribe(QObject *context, StatusCallback callback)
{
    Q_ASSERT(context);
    // The current status is delivered synchronously, before the connection exists, so the callback
    // runs at least once.
    callback(m_status);
    return connect(this, &PXPermissionItem::statusAssigned, context,
                   [callback = std::move(callback)](Status status) { callback(status); });
}

void PXPermissionItem::setStatus(Status status)
{
    // statusChanged fires only on a new value, while statusAssigned fires on every call, including
    // a repeated value.
    const bool changed = status != m_status;
    m_status = status;
    if (changed)
        Q_EMIT statusChanged(status);
    Q_EMIT statusAssigned(status);
}

void PXPermissionItem::setNote(const QString &note)
{
    if (note == m_note)
        return;
    m_note = note;
    Q_EMIT noteChanged(m_note);
}

bool PXPermissionItem::addCompletion(Completion completion)
{
    const bool first = m_completions.empty();
    // An empty function still marks a running request, so it is kept and skipped when run.
    m_completions.push_back(completion ? std::move(completion) : Completion([] {}));
    return first;
}

void PXPermissionItem::finishRequest()
{
    std::vector<Completion> waiting;
    // Swapped out before running: a completion that calls request() sees an empty list, so
    // addCompletion returns true and a new probe starts.
    waiting.swap(m_completions);
    for (Completion &completion : waiting)
        completion();
}
