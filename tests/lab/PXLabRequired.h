#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// A lab that cannot be built tests nothing, and CTest counts a skipped Qt test as passed: so a
// missing lab (no namespace of its own, no private /run or hosts file, a peer program absent) is a
// failure that names its reason. Only a person running one test by hand may let it skip instead,
// with PX_ALLOW_LAB_SKIP=1; under CI (CI set to anything but "false" or "0") it always fails.
namespace PXLabRequired {

inline bool underCI()
{
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "false" && ci != "0";
}

inline bool skipAllowed()
{
    return qgetenv("PX_ALLOW_LAB_SKIP") == "1" && !underCI();
}

inline QByteArray message(const QString &why)
{
    QString text = QStringLiteral("lab unavailable: ") + why;
    if (!skipAllowed() && !underCI())
        text += QStringLiteral(" (a test run by hand may skip instead with PX_ALLOW_LAB_SKIP=1)");
    return text.toLocal8Bit();
}

} // namespace PXLabRequired

// Ends the current test function: a failure with `why`, or a skip where a person allowed one.
#define PX_LAB_UNAVAILABLE(why)                                                                    \
    do {                                                                                           \
        const QByteArray pxLabWhy_ = PXLabRequired::message(why);                                  \
        if (PXLabRequired::skipAllowed())                                                          \
            QSKIP(pxLabWhy_.constData());                                                          \
        QFAIL(pxLabWhy_.constData());                                                              \
    } while (false)
