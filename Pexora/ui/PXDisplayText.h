#pragma once

#include <QString>
#include <QStringView>

// Text that a device sent, made fit for one line of a list: it is always drawn as plain text,
// and these rules remove what could still mislead the reader or break the layout.
namespace PXDisplayText {

// Line breaks, tabs and the other white-space controls become spaces; every other control
// character and every direction control (marks, embeddings, overrides, isolates) is dropped.
QString line(QStringView text);

// U+061C, U+200E, U+200F, U+202A...U+202E and U+2066...U+2069.
bool isDirectionControl(char32_t c);

} // namespace PXDisplayText
