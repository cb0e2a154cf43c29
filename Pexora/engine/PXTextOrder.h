#pragma once

#include <QStringView>

// Plain text order: Unicode code points, case-sensitive. QString's own comparison works on UTF-16
// units, which would put characters beyond the BMP before U+E000..U+FFFF.
namespace PXTextOrder {

int compare(QStringView a, QStringView b) noexcept;

inline bool less(QStringView a, QStringView b) noexcept
{
    return compare(a, b) < 0;
}

} // namespace PXTextOrder
