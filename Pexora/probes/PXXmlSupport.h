#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct _xmlDoc;
struct _xmlNode;

// The one way this program turns device bytes into an XML tree, and the few tree look-ups its
// readers need. Everything a device sends is hostile: documents are size-bounded, must be UTF-8,
// are parsed without network access, entity substitution or DTD loading, and any document that
// carries a document type declaration is rejected outright, so entity expansion never happens.
class PXXmlSupport
{
public:
    PXXmlSupport() = delete;

    struct DocumentDeleter {
        void operator()(_xmlDoc *document) const;
    };
    using Document = std::unique_ptr<_xmlDoc, DocumentDeleter>;

    enum ParseOption : int {
        Plain = 0,
        DropBlankText = 1 << 0, // blank text nodes between elements are not kept
        CDataAsText = 1 << 1,   // CDATA sections become ordinary text nodes
    };

    // Silences libxml2's own error printing; idempotent and cheap, called by every entry point
    // below (libxml2 keeps its error handlers per thread).
    static void initialize();

    // Null when the bytes exceed maxBytes, are not UTF-8, are not well-formed, or declare a
    // document type.
    static Document parse(const QByteArray &bytes, qsizetype maxBytes, int options = Plain);

    static bool isValidUtf8(const QByteArray &bytes);

    static _xmlNode *rootElement(const _xmlDoc *document);
    // Direct child elements of `parent` with this local name in this namespace (prefixes are
    // never compared), in document order.
    static QList<_xmlNode *> childElements(const _xmlNode *parent, const char *localName, const char *namespaceURI);
    static _xmlNode *firstChildElement(const _xmlNode *parent, const char *localName, const char *namespaceURI);
    static QString localName(const _xmlNode *element);
    // All descendant text of a node, joined, with character references decoded.
    static QString textContent(const _xmlNode *node);

    // libxml2's unformatted dump of a document: XML declaration, line feed, the tree, line feed.
    static QByteArray serialize(const _xmlDoc *document);
};
