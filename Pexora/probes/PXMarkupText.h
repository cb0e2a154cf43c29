#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Bounded readers for the bits of markup that devices send: the text of one element of an XML
// description, character references, and cutting a text to whole user-perceived characters.
// Every function is pure and runs in time linear in its input, whatever the input holds.
class PXMarkupText
{
public:
    PXMarkupText() = delete;

    // The content of the first element named `name` (case-insensitive, with or without one
    // namespace prefix, with or without attributes) that has a closing tag, character references
    // decoded, trimmed and cut to maxCharacters; absent when there is none or it is blank.
    // Markup inside the element stays as it is.
    static std::optional<QString> elementText(QStringView document, QStringView name, int maxCharacters);

    // Decodes numeric references (&#65; &#x41;) to characters that XML allows, the five XML
    // entities and, with html, a few common HTML ones. Anything else stays verbatim; decoded
    // text is never decoded again.
    static QString decodeCharacterReferences(QStringView text, bool html = false);

    // The first maxCharacters grapheme clusters of text.
    static QString leadingCharacters(const QString &text, int maxCharacters);

    // Trims white space and line breaks at both ends; absent when nothing is left.
    static std::optional<QString> trimmedNonEmpty(const QString &text);
};
