// Feeds arbitrary bytes to the walk of an icon file that runs before any image decoder: the
// format told by the first bytes, the PNG chunk walk that rebuilds the file, the JPEG marker walk,
// the GIF block walk that follows the first frame's codes, the WebP chunk walk with its lossless
// prefix codes. What passes must be within the icon limits, and a rebuilt file (or a GIF cut at
// its trailer) must pass unchanged again.
#include "QuorixUI/IconBytes.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<IconBytes::Format> format = IconBytes::format(bytes);
    const std::optional<IconBytes::Checked> checked = IconBytes::check(bytes);
    if (!checked)
        return 0;
    require(format == checked->format);
    switch (checked->format) {
    case IconBytes::Format::Png: {
        require(IconBytes::isAllowedSize(checked->size));
        require(checked->data.size() <= bytes.size());
        const std::optional<IconBytes::Checked> again = IconBytes::checkPng(checked->data);
        require(again && again->data == checked->data && again->size == checked->size);
        break;
    }
    case IconBytes::Format::Jpeg: {
        require(IconBytes::isAllowedSize(checked->size));
        require(checked->data.size() <= bytes.size());
        const std::optional<IconBytes::Checked> again = IconBytes::checkJpeg(checked->data);
        require(again && again->data == checked->data && again->size == checked->size);
        break;
    }
    case IconBytes::Format::Gif: {
        // The file up to its trailer, which passes unchanged again.
        require(IconBytes::isAllowedSize(checked->size));
        require(bytes.startsWith(checked->data) && checked->data.endsWith(';'));
        const std::optional<IconBytes::Checked> again = IconBytes::checkGif(checked->data);
        require(again && again->data == checked->data && again->size == checked->size);
        break;
    }
    case IconBytes::Format::WebP: {
        require(IconBytes::isAllowedSize(checked->size));
        const std::optional<IconBytes::Checked> again = IconBytes::checkWebP(checked->data);
        require(again && again->data == checked->data && again->size == checked->size);
        break;
    }
    }
    return 0;
}
