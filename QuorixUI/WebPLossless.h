#pragma once

#include <QtGlobal>

#include <optional>

// The prefix codes of a lossless WebP image stream, walked before libwebp sees the file. libwebp
// allocates lookup tables for every prefix-code group of the main image as soon as it has read the
// meta prefix-code image, before it reads any group's codes: a few hundred kilobytes can declare
// 65536 groups and have it allocate over a gigabyte and fill hundreds of megabytes of it for an
// icon of small sides. The walk counts those groups the way libwebp does, so the icon walk can
// refuse the file first.
//
// The walk reads what libwebp reads before the main image's pixels: transforms and their
// sub-images, the colour cache, the meta prefix-code image (decoded in full, its pixels give the
// groups) and every group's five codes, each checked as libwebp checks it. The main image's pixel
// data is not walked; its cost is bounded by its sides. Every read is bounded by the data, and
// the work by the data and the sub-images' sides; memory is the meta prefix-code image's pixels
// (a sixteenth of the main image's at most) and a few small tables.
// Pure byte work: safe on any thread.
class WebPLossless
{
public:
    // The VP8L chunk's payload begins with a header of this many bytes.
    static constexpr int headerSize = 5;
    // The largest side the header can declare.
    static constexpr int maxSide = 16384;

    struct Header
    {
        int width;
        int height;
        // The header's hint that some pixel is not opaque; decoders do not rely on it.
        bool alpha;
    };

    struct Codes
    {
        // The groups libwebp builds lookup tables for in the main image: the largest group index
        // + 1, or where that is over 1000 or over the main image's pixels, the distinct indices
        // the meta prefix-code image uses.
        int groups;
        // The groups whose codes the stream holds and libwebp reads and checks: the largest group
        // index + 1. Only `groups` of them get tables.
        int groupsRead;
        // The main image's colour cache bits, 1 to 11; 0 when it has none.
        int colourCacheBits;
        // The lookup table entries libwebp allocates for the groups: groups x tableSize(). Each
        // entry is 4 bytes; each group also takes some 570 bytes of bookkeeping.
        qint64 tableEntries;
    };

    struct Image
    {
        Header header;
        Codes codes;
    };

    // libwebp's lookup table entries for one group at the given colour cache bits: the most that
    // a valid group's five codes can need with 8-bit first-level tables.
    static constexpr int tableSize(int colourCacheBits)
    {
        constexpr int fixed = 630 * 3 + 410; // red, blue, alpha; distance
        constexpr int green[12] = {654, 656, 658, 662, 670, 686, 718, 782, 912, 1168, 1680, 2704};
        return colourCacheBits >= 0 && colourCacheBits < 12 ? fixed + green[colourCacheBits] : 0;
    }

    // The header at the start of a VP8L chunk's payload: signature byte 0x2f, 14 bits width - 1,
    // 14 bits height - 1, the alpha bit and 3 version bits that must be 0. None when the payload
    // is shorter or the signature or version differ.
    static std::optional<Header> header(const uchar *payload, qsizetype size);

    // A VP8L chunk's payload: the header, then the image stream for the sides it declares. Qt's
    // reader hands libwebp the chunk with its padding byte, which libwebp may read into; given
    // the payload without it, the walk is stricter by that byte. The caller bounds the sides
    // (header()) first: the walk's work and memory grow with them.
    static std::optional<Image> image(const uchar *payload, qsizetype size);

    // An image stream without a header, as an ALPH chunk holds it after its one-byte header when
    // its compression is 1, for the sides of the frame it belongs to (1 to maxSide). None when it
    // is malformed, when libwebp would refuse a part the walk reads, or when the data runs out
    // before the last group's codes. libwebp reads a stream of fewer than 8 bytes as if padded
    // with zero bytes to 8, and so does the walk.
    static std::optional<Codes> codes(const uchar *stream, qsizetype size, int width, int height);
};
