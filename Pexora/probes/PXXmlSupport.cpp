/*
 * Wraps libxml2 so that device bytes become a tree only after passing a size bound and a strict
 * UTF-8 check. Network access is off, libxml2's error printing is silenced, and any document type
 * declaration stops the parse. The parse hooks the SAX internal-subset callback, which marks the
 * parser context and stops it. After reading, the mark, the well-formedness flag and the
 * document's subset pointers decide whether the tree is kept. The returned document owns the tree
 * and frees it with xmlFreeDoc; the look-up helpers only borrow nodes from it.
 */
#include "Pexora/probes/PXXmlSupport.h"

#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <mutex>

namespace {

// Swallow every libxml2 message, so malformed input produces no output.
void ignoreGenericError(void *, const char *, ...) {}
void ignoreStructuredError(void *, xmlErrorPtr) {}

// A document type declaration ends the parse at once: entity declarations, and so any entity
// expansion, can only come from one.
void rejectDocumentType(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    // _private is reset before each parse, so any non-null value, here the context itself, serves
    // as the rejection mark.
    auto *parser = static_cast<xmlParserCtxtPtr>(context);
    parser->_private = parser; // marks the rejection
    xmlStopParser(parser);
}

const char *text(const xmlChar *value)
{
    return reinterpret_cast<const char *>(value);
}

} // namespace

void PXXmlSupport::DocumentDeleter::operator()(_xmlDoc *document) const
{
    xmlFreeDoc(document);
}

void PXXmlSupport::initialize()
{
    // xmlInitParser and the defaults for threads libxml2 meets later are set once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Defaults for threads that libxml2 meets later.
        xmlThrDefSetGenericErrorFunc(nullptr, ignoreGenericError);
        xmlThrDefSetStructuredErrorFunc(nullptr, ignoreStructuredError);
    });
    // The current thread's handlers are set once per thread, so repeated calls cost only a flag
    // test.
    thread_local bool silenced = false;
    if (!silenced) {
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        xmlSetStructuredErrorFunc(nullptr, ignoreStructuredError);
        silenced = true;
    }
}

bool PXXmlSupport::isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

PXXmlSupport::Document PXXmlSupport::parse(const QByteArray &bytes, qsizetype maxBytes, int options)
{
    initialize();
    // Empty input is rejected up front. The INT_MAX bound is needed because xmlCtxtReadMemory
    // takes the length as an int.
    if (bytes.isEmpty() || bytes.size() > maxBytes || bytes.size() > INT_MAX || !isValidUtf8(bytes))
        return {};

    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return {};
    // libxml2 calls this SAX handler when it reads a <!DOCTYPE ...>.
    parser->sax->internalSubset = rejectDocumentType;
    parser->_private = nullptr;

    // XML_PARSE_NONET forbids network fetches, and NOERROR and NOWARNING suppress reports. Entity
    // substitution and DTD loading stay off because their flags are not set.
    int xmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (options & DropBlankText)
        xmlOptions |= XML_PARSE_NOBLANKS;
    if (options & CDataAsText)
        xmlOptions |= XML_PARSE_NOCDATA;
    // The bytes were checked to be UTF-8; an encoding declaration must not reinterpret them.
    Document document(xmlCtxtReadMemory(parser, bytes.constData(), int(bytes.size()), nullptr, "UTF-8", xmlOptions));
    // Both flags are read before the context is freed; a stopped parse may still return a partial
    // document, which this check discards.
    const bool rejected = parser->_private != nullptr || !parser->wellFormed;
    xmlFreeParserCtxt(parser);
    // The subset pointers are checked as well, so a document type that reached the tree by any
    // path also rejects the document.
    if (rejected || !document || document->intSubset || document->extSubset)
        return {};
    return document;
}

xmlNode *PXXmlSupport::rootElement(const xmlDoc *document)
{
    return document ? xmlDocGetRootElement(document) : nullptr;
}

QList<xmlNode *> PXXmlSupport::childElements(const xmlNode *parent, const char *localName, const char *namespaceURI)
{
    QList<xmlNode *> result;
    if (!parent)
        return result;
    for (xmlNode *child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->ns || !child->ns->href)
            continue;
        // Local name and namespace URI are compared byte for byte; an element without a namespace
        // never matches, and both arguments must be non-null C strings.
        if (std::strcmp(text(child->name), localName) == 0 && std::strcmp(text(child->ns->href), namespaceURI) == 0)
            result.append(child);
    }
    return result;
}

xmlNode *PXXmlSupport::firstChildElement(const xmlNode *parent, const char *localName, const char *namespaceURI)
{
    if (!parent)
        return nullptr;
    // Same test as childElements, returning the first match in document order.
    for (xmlNode *child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->ns || !child->ns->href)
            continue;
        if (std::strcmp(text(child->name), localName) == 0 && std::strcmp(text(child->ns->href), namespaceURI) == 0)
            return child;
    }
    return nullptr;
}

QString PXXmlSupport::localName(const xmlNode *element)
{
    return element && element->name ? QString::fromUtf8(text(element->name)) : QString();
}

QString PXXmlSupport::textContent(const xmlNode *node)
{
    if (!node)
        return {};
    // libxml2 allocates the joined text; it is copied into a QString and released with xmlFree.
    xmlChar *content = xmlNodeGetContent(node);
    const QString result = QString::fromUtf8(text(content));
    xmlFree(content);
    return result;
}

QByteArray PXXmlSupport::serialize(const xmlDoc *document)
{
    if (!document)
        return {};
    xmlChar *buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(const_cast<xmlDoc *>(document), &buffer, &size);
    // When libxml2 produces no buffer, the length is forced to 0, which gives an empty array.
    QByteArray result(text(buffer), buffer ? size : 0);
    xmlFree(buffer);
    return result;
}
