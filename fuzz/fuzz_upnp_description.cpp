// A UPnP description document as a device serves it, through the description reader.

#include "Pexora/probes/PXMarkupText.h"
#include "Pexora/probes/PXSSDPDiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    const QMap<QString, QString> fields = PXSSDPDiscovery::parseDescription(document);
    for (const QString &value : fields)
        if (value.isEmpty() || value.size() > 500 * 8)
            __builtin_trap();
    // The same bytes as Latin-1 text reach the element reader even when they are not UTF-8.
    const QString text = QString::fromLatin1(document);
    (void)PXMarkupText::elementText(text, u"friendlyName", 500);
    (void)PXMarkupText::decodeCharacterReferences(text, true);
    return 0;
}
