/*
 * Decides whether continuous animations should be reduced and tells listeners whenever that answer
 * changes. The answer comes from three sources in fixed order: the PEXORA_REDUCE_MOTION
 * environment variable, then an in-process override set through setReduceMotion(), then the
 * desktop's own setting. With none of them it is false. Every change of source calls reload(),
 * which recomputes the value and emits reduceMotionChanged only when it flips.
 */
#include "Pexora/ui/PXMotion.h"

#include "Pexora/ui/PXDesktopMotion.h"

PXMotion &PXMotion::instance()
{
    static PXMotion motion;
    return motion;
}

PXMotion::PXMotion()
{
    // The desktop watcher is owned by this object, and its changed signal re-runs reload() so live
    // desktop changes are picked up.
    m_desktop = new PXDesktopMotion(PXDesktopMotion::sessionConfig(), this);
    connect(m_desktop, &PXDesktopMotion::changed, this, &PXMotion::reload);
    reload();
}

std::optional<bool> PXMotion::environmentOverride()
{
    // Case and surrounding spaces are ignored. An unset variable or any other word gives no
    // override.
    const QByteArray value = qgetenv("PEXORA_REDUCE_MOTION").trimmed().toLower();
    if (value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    return std::nullopt;
}

void PXMotion::reload()
{
    // Each value_or falls through to the next source, so the environment always wins and false is
    // the last resort.
    const bool reduce =
        environmentOverride().value_or(m_override.value_or(m_desktop->reduceMotion().value_or(false)));
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

void PXMotion::setReduceMotion(bool reduce)
{
    m_override = reduce;
    reload();
}

void PXMotion::clearOverride()
{
    m_override.reset();
    reload();
}
