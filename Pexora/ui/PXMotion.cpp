#include "Pexora/ui/PXMotion.h"

#include <QSettings>

PXMotion &PXMotion::instance()
{
    static PXMotion motion;
    return motion;
}

QString PXMotion::settingsKey()
{
    return QStringLiteral("reduceMotion");
}

PXMotion::PXMotion()
{
    reload();
}

std::optional<bool> PXMotion::environmentOverride()
{
    const QByteArray value = qgetenv("PEXORA_REDUCE_MOTION").trimmed().toLower();
    if (value == "1" || value == "true" || value == "yes")
        return true;
    if (value == "0" || value == "false" || value == "no")
        return false;
    return std::nullopt;
}

void PXMotion::reload()
{
    const bool reduce = environmentOverride().value_or(QSettings().value(settingsKey(), false).toBool());
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

void PXMotion::setReduceMotion(bool reduce)
{
    if (!environmentOverride())
        QSettings().setValue(settingsKey(), reduce);
    reload();
}
