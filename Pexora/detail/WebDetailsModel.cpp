#include "Pexora/detail/WebDetailsModel.h"

#include "Pexora/detail/PXDetailLog.h"

WebDetailsModel::WebDetailsModel(QObject *parent)
    : WebDetailsModel(Loader(), parent)
{
}

WebDetailsModel::WebDetailsModel(Loader loader, QObject *parent)
    : QObject(parent)
    , m_loader(loader ? std::move(loader) : Loader(&DataLoader::load))
{
}

void WebDetailsModel::load(const std::optional<QUrl> &url)
{
    if (!url || url == m_didLoadFor)
        return;
    m_didLoadFor = url;
    setLoading(true);

    // The superseded fetch is cancelled and never reports: only the current fetch may end the
    // loading state, so an old failure cannot show over a fetch that is still running. Deleted
    // later, as this may run inside that fetch's own completion.
    if (m_fetch)
        m_fetch->deleteLater();
    auto *fetch = new QObject(this);
    m_fetch = fetch;

    DataLoader::Request request;
    request.url = *url;
    request.timeoutInterval = 60;
    QPointer<QObject> guard(fetch);
    m_loader(request, maxBytes, timeoutSeconds, fetch, [this, guard](std::optional<DataLoader::Result> result) {
        if (!guard || guard != m_fetch)
            return;
        guard->deleteLater();
        if (result) {
            m_result = std::move(result);
            Q_EMIT resultChanged();
        } else {
            qCDebug(lcDetail) << "web check refused:" << m_didLoadFor.value_or(QUrl()).toDisplayString();
        }
        setLoading(false);
    });
}

void WebDetailsModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT loadingChanged(loading);
}
