#pragma once

#include "Pexora/app/PXPermissionPublication.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

// A publication whose outcome the test decides. Every publication made through factory() is
// recorded, so a test can answer it, see whether it was stopped, and see that it was released.
class PXFakePublication : public PXPermissionPublication
{
    Q_OBJECT
public:
    struct Log {
        QList<QPointer<PXFakePublication>> made;
        QList<Service> services;
        int publishes = 0;
        int stops = 0;
        // Answered inside publish(), as a responder that refuses at once would.
        std::optional<Outcome> immediate;
    };

    PXFakePublication(const Service &service, std::shared_ptr<Log> log)
        : PXPermissionPublication(service)
        , m_log(std::move(log))
    {
    }

    static Factory factory(const std::shared_ptr<Log> &log)
    {
        return [log](const Service &service) -> std::unique_ptr<PXPermissionPublication> {
            auto publication = std::make_unique<PXFakePublication>(service, log);
            log->made.append(publication.get());
            log->services.append(service);
            return publication;
        };
    }

    void publish() override
    {
        ++m_log->publishes;
        m_publishing = true;
        if (m_log->immediate)
            Q_EMIT outcome(*m_log->immediate);
    }

    void stop() override
    {
        ++m_log->stops;
        m_stopped = true;
        m_publishing = false;
    }

    void answer(Outcome result) { Q_EMIT outcome(result); }
    bool isPublishing() const { return m_publishing; }
    bool isStopped() const { return m_stopped; }

private:
    std::shared_ptr<Log> m_log;
    bool m_publishing = false;
    bool m_stopped = false;
};
