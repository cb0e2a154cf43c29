#pragma once

#include <QString>
#include <QStringView>

// Text that came from a device, made fit to show: it is always drawn as plain text, and these
// rules remove what could still mislead the reader or break the layout: control characters, and
// the invisible direction controls that can make "gpj.exe" read as "exe.jpg".
namespace PXDisplayText {

// One line: line breaks, tabs and the other white-space controls become spaces; every other
// control character and every direction control is dropped.
QString line(QStringView text);
// Several lines: CR LF, CR, LF, NEL and the Unicode line and paragraph separators become LF, a
// tab becomes four spaces; every other control and every direction control is dropped.
QString block(QStringView text);

// U+061C, U+200E, U+200F, U+202A...U+202E and U+2066...U+2069.
bool isDirectionControl(char32_t c);

} // namespace PXDisplayText
