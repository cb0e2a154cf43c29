/*
 * Owns one InstanceChannel, made at construction in the given or default directory. handOff claims
 * the channel and, when this start is the secondary one, passes its link argument to the running
 * instance. attach routes raise requests to a callback and makes web sign-in sessions wait on this
 * channel, a default the destructor withdraws.
 */
#include "Pexora/app/PXInstanceGate.h"

#include "QuorixAccount/BrowserSession.h"
#include "QuorixAccount/InstanceChannel.h"

PXInstanceGate::PXInstanceGate() : PXInstanceGate(Options{}) {}

PXInstanceGate::PXInstanceGate(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    InstanceChannel::Config config;
    config.directory = m_options.directory.value_or(InstanceChannel::defaultDirectory(QLatin1String(directoryName)));
    m_channel = new InstanceChannel(std::move(config), this);
}

PXInstanceGate::~PXInstanceGate()
{
    // Sessions made later would wait on a channel that is gone.
    if (m_attached)
        BrowserSession::setDefaultFactory(nullptr);
}

std::optional<int> PXInstanceGate::handOff(const QStringList &arguments)
{
    if (m_channel->claim() != InstanceChannel::Role::secondary)
        return std::nullopt;
    // Nothing of the link is logged here, whatever happens to it.
    return m_channel->handOff(InstanceChannel::linkArgument(arguments)) ? 0 : 1;
}

void PXInstanceGate::attach(std::function<void()> raise)
{
    // A second attach changes nothing: the first callback and session factory stay in place.
    if (m_attached)
        return;
    m_attached = true;
    if (raise)
        connect(m_channel, &InstanceChannel::raiseRequested, this, std::move(raise));
    WebBrowserSession::Options session;
    session.channel = m_channel;
    session.opener = m_options.opener;
    session.timeout = m_options.signInTimeout;
    BrowserSession::setDefaultFactory(WebBrowserSession::factory(std::move(session)));
}
