#pragma once

#include "Pexora/probes/DataLoader.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

// One web endpoint of the device (plain HTTP on 80 or HTTPS on 443): a single capped GET per URL
// through the local-network loader, and what came back. A load of another URL replaces the
// running one; the earlier result stays until the new fetch has one. Nothing is retried.
//
// Lives on the main thread. A fetch is bound to this object: destroying the model ends it.
class WebDetailsModel : public QObject
{
    Q_OBJECT

public:
    using Loader = std::function<void(const DataLoader::Request &request, qint64 maxBytes, double timeout,
                                      QObject *context, DataLoader::Completion completion)>;

    static constexpr qint64 maxBytes = 262144;
    static constexpr double timeoutSeconds = 3.0;

    // `loader` empty: DataLoader::load.
    explicit WebDetailsModel(QObject *parent = nullptr);
    explicit WebDetailsModel(Loader loader, QObject *parent = nullptr);

    const std::optional<DataLoader::Result> &result() const { return m_result; }
    bool isLoading() const { return m_isLoading; }
    // The URL of the last load that was taken up.
    const std::optional<QUrl> &didLoadFor() const { return m_didLoadFor; }

    // Fetches `url` unless it is none or the URL already loaded; returns at once.
    void load(const std::optional<QUrl> &url);

Q_SIGNALS:
    void resultChanged();
    void loadingChanged(bool loading);

private:
    void setLoading(bool loading);

    const Loader m_loader;
    std::optional<DataLoader::Result> m_result;
    bool m_isLoading = false;
    std::optional<QUrl> m_didLoadFor;
    // The running fetch's lifetime: deleting it cancels that fetch.
    QPointer<QObject> m_fetch;
};
