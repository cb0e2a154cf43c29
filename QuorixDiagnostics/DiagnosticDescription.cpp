#include "DiagnosticDescription.h"

#include <QTextBoundaryFinder>

QString DiagnosticDescription::limit(const QString &text)
{
    if (text.size() <= maxUnits)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // Each boundary ends one whole character; stop before the first that would pass the limit.
    while (true) {
        const qsizetype next = characters.toNextBoundary();
        if (next < 0 || next > maxUnits)
            break;
        end = next;
    }
    return text.left(end);
}
