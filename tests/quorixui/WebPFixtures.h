#pragma once

// Lossless WebP files made on the spot, for the icon tests and the icon benchmark: a VP8L bit
// writer, prefix codes in their simple and normal forms, and whole files whose meta prefix-code
// image names any groups, with transforms, a colour cache and codes of one's choosing, so that
// both valid files (libwebp decodes them) and malformed ones can be written.
#include <QByteArray>
#include <QSize>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace WebPFixtures {

// Bits from the least significant of each byte on, as VP8L reads them.
class BitWriter
{
public:
    // The low `count` bits of the value, least significant first.
    void put(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            putBit((value >> i) & 1);
    }

    // A prefix code's bits, most significant first.
    void putCode(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            putBit((code >> i) & 1);
    }

    QByteArray bytes() const { return m_bytes; }
    qint64 bitCount() const { return m_bits; }

private:
    void putBit(quint32 bit)
    {
        if (m_bits % 8 == 0)
            m_bytes.append('\0');
        if (bit)
            m_bytes[m_bytes.size() - 1] = char(uchar(m_bytes.back()) | (1 << (m_bits % 8)));
        ++m_bits;
    }

    QByteArray m_bytes;
    qint64 m_bits = 0;
};

// The canonical codes for the lengths: by length, then by symbol, as decoders assign them.
inline std::vector<quint32> canonicalCodes(const std::vector<int> &lengths)
{
    std::array<int, 16> counts{};
    for (int length : lengths) {
        if (length > 0)
            ++counts[size_t(length)];
    }
    std::array<quint32, 16> next{};
    quint32 code = 0;
    for (int length = 1; length < 16; ++length) {
        code = (code + quint32(counts[size_t(length) - 1])) << 1;
        next[size_t(length)] = code;
    }
    std::vector<quint32> codes(lengths.size());
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] > 0)
            codes[symbol] = next[size_t(lengths[symbol])]++;
    }
    return codes;
}

// A code of one symbol in the simple form: no bits per use.
inline void singleCode(BitWriter &w, int symbol)
{
    w.put(1, 1); // simple
    w.put(0, 1); // one symbol
    if (symbol < 2) {
        w.put(0, 1);
        w.put(quint32(symbol), 1);
    } else {
        w.put(1, 1);
        w.put(quint32(symbol), 8);
    }
}

// Two symbols in the simple form, each in 8 bits, with a one-bit code each.
inline void pairCode(BitWriter &w, int first, int second)
{
    w.put(1, 1);
    w.put(1, 1);
    w.put(1, 1);
    w.put(quint32(first), 8);
    w.put(quint32(second), 8);
}

// One length in a normal code's list: 0 to 15 a length, 16 (repeat the last non-zero length
// 3 + extra times, 2 bits), 17 (3 + extra zeros, 3 bits) or 18 (11 + extra zeros, 7 bits).
struct Token
{
    int code;
    int extra = 0;
};

// The lengths the normal codes below give the code-length alphabet (0 to 18): 5 bits for each
// literal length, 2 for 16 and 3 for 17 and 18, a complete code.
inline std::array<int, 19> defaultCodeLengthLengths()
{
    std::array<int, 19> lengths{};
    for (int i = 0; i < 16; ++i)
        lengths[size_t(i)] = 5;
    lengths[16] = 2;
    lengths[17] = 3;
    lengths[18] = 3;
    return lengths;
}

// A code in the normal form: the code-length code's lengths (by symbol 0 to 18, sent in the
// format's order, trailing zeros in that order dropped down to the least of 4), then the tokens.
// `tokens` counts the tokens sent when set (written as a max-symbol field); otherwise the
// decoder reads tokens until the alphabet is full.
inline void normalCode(BitWriter &w, const std::vector<Token> &list, std::optional<int> tokens = std::nullopt,
                       const std::array<int, 19> &codeLengthLengths = defaultCodeLengthLengths())
{
    static constexpr int order[19] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    int given = 19;
    while (given > 4 && codeLengthLengths[size_t(order[given - 1])] == 0)
        --given;
    w.put(0, 1); // normal
    w.put(quint32(given - 4), 4);
    for (int i = 0; i < given; ++i)
        w.put(quint32(codeLengthLengths[size_t(order[i])]), 3);
    if (tokens) {
        // The field's width is 2 + 2 x n bits; the smallest that holds the count.
        const int value = *tokens - 2;
        int n = 0;
        while (n < 7 && value >= (1 << (2 + 2 * n)))
            ++n;
        w.put(1, 1);
        w.put(quint32(n), 3);
        w.put(quint32(value), 2 + 2 * n);
    } else {
        w.put(0, 1);
    }
    const std::vector<int> lengths(codeLengthLengths.begin(), codeLengthLengths.end());
    const std::vector<quint32> codes = canonicalCodes(lengths);
    for (const Token &token : list) {
        w.putCode(codes[size_t(token.code)], lengths[size_t(token.code)]);
        if (token.code >= 16)
            w.put(quint32(token.extra), token.code == 16 ? 2 : token.code == 17 ? 3 : 7);
    }
}

// A normal code with these code lengths for the alphabet's first symbols (the rest zero, sent
// with 18 and 17 tokens).
inline void lengthsCode(BitWriter &w, const std::vector<int> &lengths, int alphabet)
{
    std::vector<Token> list;
    for (int length : lengths)
        list.push_back({length});
    for (int left = alphabet - int(lengths.size()); left > 0;) {
        if (left >= 11) {
            const int run = std::min(left, 138);
            list.push_back({18, run - 11});
            left -= run;
        } else if (left >= 3) {
            list.push_back({17, left - 3});
            left = 0;
        } else {
            list.push_back({0});
            --left;
        }
    }
    normalCode(w, list);
}

// A code for values 0 to count - 1, all with codes of the same length (the smallest that holds
// them), so that a value's code is the value itself; a single symbol when count is 1.
inline int flatCode(BitWriter &w, int count, int alphabet)
{
    if (count <= 1) {
        singleCode(w, 0);
        return 0;
    }
    int bits = 1;
    while ((1 << bits) < count)
        ++bits;
    lengthsCode(w, std::vector<int>(size_t(1) << bits, bits), alphabet);
    return bits;
}

struct Lossless
{
    int width = 16;
    int height = 16;
    // The header's signature byte, alpha hint and version.
    uchar signature = 0x2f;
    bool alphaHint = false;
    int version = 0;
    // Transforms in the order written: 0 predictor, 1 cross-colour, 2 subtract green, 3 colour
    // indexing. A type may be given twice (malformed). Each sub-image is all zeros and takes
    // no bits.
    std::vector<int> transforms;
    // The predictor and cross-colour sub-images' block bits (2 to 9).
    int transformBits = 2;
    // Colour indexing's palette size (1 to 256).
    int paletteColours = 4;
    // The main image's colour cache bits, written in 4 bits when not 0: 12 to 15 are malformed.
    int cacheBits = 0;
    // The meta prefix-code image's group indices, repeated over its pixels row by row; none for
    // no meta prefix codes (one group).
    std::vector<int> groupIndices;
    // Its block bits (2 to 9).
    int precision = 2;
    // Groups whose codes are written; the largest index + 1 when not set. Fewer make the file
    // run out before the last group's codes.
    std::optional<int> groupsWritten;
    // One of a group's codes written by the caller instead (group, or -1 for every group; code
    // 0 green to 4 distance): the writer gets the code's alphabet size. Only a code of one symbol
    // keeps the file decodable, as no pixel bits are written; other codes make libwebp build
    // larger tables before it runs out of pixel data.
    struct Replaced
    {
        int group = 0;
        int code = 0;
        std::function<void(BitWriter &, int alphabet)> write;
    };
    std::optional<Replaced> replaced;
};

// The sides of an image sampled one pixel per block of 2^bits x 2^bits.
inline int subSampled(int size, int bits)
{
    return (size + (1 << bits) - 1) >> bits;
}

// A sub-image of zeros: no colour cache, five codes of one symbol, no pixel bits.
inline void zeroImage(BitWriter &w)
{
    w.put(0, 1);
    for (int i = 0; i < 5; ++i)
        singleCode(w, 0);
}

// The VP8L chunk's payload: the 5-byte header, then the image stream. The stream alone (as an
// ALPH chunk holds it) is the payload after its header, as the header is 40 bits.
inline QByteArray payload(const Lossless &image)
{
    BitWriter w;
    w.put(image.signature, 8);
    w.put(quint32(image.width - 1), 14);
    w.put(quint32(image.height - 1), 14);
    w.put(image.alphaHint ? 1 : 0, 1);
    w.put(quint32(image.version), 3);

    int xsize = image.width;
    for (int type : image.transforms) {
        w.put(1, 1);
        w.put(quint32(type), 2);
        if (type == 0 || type == 1) {
            w.put(quint32(image.transformBits - 2), 3);
            zeroImage(w);
        } else if (type == 3) {
            w.put(quint32(image.paletteColours - 1), 8);
            zeroImage(w);
            const int n = image.paletteColours;
            xsize = subSampled(xsize, n > 16 ? 0 : n > 4 ? 1 : n > 2 ? 2 : 3);
        }
    }
    w.put(0, 1); // no more transforms

    if (image.cacheBits > 0) {
        w.put(1, 1);
        w.put(quint32(image.cacheBits), 4);
    } else {
        w.put(0, 1);
    }

    int groups = 1;
    if (image.groupIndices.empty()) {
        w.put(0, 1);
    } else {
        w.put(1, 1);
        w.put(quint32(image.precision - 2), 3);
        const int pixels = subSampled(xsize, image.precision) * subSampled(image.height, image.precision);
        std::vector<int> indices(static_cast<size_t>(pixels));
        int largest = 0;
        for (int i = 0; i < pixels; ++i) {
            indices[size_t(i)] = image.groupIndices[size_t(i) % image.groupIndices.size()];
            largest = std::max(largest, indices[size_t(i)]);
        }
        groups = largest + 1;
        // The index is the pixel's red (high byte) and green (low byte).
        w.put(0, 1); // no colour cache
        const int greenBits = flatCode(w, std::min(groups, 256), 280);
        const int redBits = flatCode(w, (groups + 255) / 256, 256);
        singleCode(w, 0); // blue
        singleCode(w, 0); // alpha
        singleCode(w, 0); // distance
        for (int index : indices) {
            w.putCode(quint32(index & 0xff), greenBits);
            w.putCode(quint32(index >> 8), redBits);
        }
    }

    const int written = image.groupsWritten.value_or(groups);
    const int alphabets[5] = {280 + (image.cacheBits > 0 && image.cacheBits <= 11 ? 1 << image.cacheBits : 0), 256,
                              256, 256, 40};
    for (int group = 0; group < written; ++group) {
        // A colour of its own for each group, opaque.
        const int colour[5] = {(group * 37 + 60) & 0xff, (group * 11) & 0xff, (group >> 8) * 13 & 0xff, 255, 0};
        for (int code = 0; code < 5; ++code) {
            if (image.replaced && (image.replaced->group == group || image.replaced->group < 0)
                && image.replaced->code == code)
                image.replaced->write(w, alphabets[code]);
            else
                singleCode(w, colour[code]);
        }
    }
    return w.bytes();
}

inline QByteArray le32(quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// One chunk: its type, its size and its payload, padded to an even length.
inline QByteArray chunk(const char *type, const QByteArray &payload)
{
    QByteArray out(type, 4);
    out.append(le32(quint32(payload.size()))).append(payload);
    if (payload.size() % 2)
        out.append('\0');
    return out;
}

// A whole file of the chunks: the RIFF header with its size, "WEBP", then the chunks.
inline QByteArray riff(const QByteArray &chunks)
{
    QByteArray whole("RIFF");
    whole.append(le32(quint32(4 + chunks.size()))).append("WEBP").append(chunks);
    return whole;
}

// An extended file's VP8X chunk: its flags (0x10 alpha, 0x02 animation) and the canvas.
inline QByteArray vp8x(uchar flags, QSize canvas)
{
    QByteArray payload(10, '\0');
    payload[0] = char(flags);
    for (int i = 0; i < 3; ++i) {
        payload[4 + i] = char((canvas.width() - 1) >> (8 * i));
        payload[7 + i] = char((canvas.height() - 1) >> (8 * i));
    }
    return chunk("VP8X", payload);
}

// A simple-format file of one VP8L chunk.
inline QByteArray file(const QByteArray &payload)
{
    return riff(chunk("VP8L", payload));
}

inline QByteArray file(const Lossless &image)
{
    return file(payload(image));
}

// A valid file whose meta prefix-code image (block bits 2) uses exactly `groups` groups,
// 0 to groups - 1 in turn over its pixels, each group of codes of one symbol so the pixels take
// no bits. Empty when the meta image has fewer pixels than groups.
inline QByteArray losslessWithGroups(int width, int height, int groups, int cacheBits)
{
    if (groups < 1 || groups > 0x10000 || qint64(groups) > qint64(subSampled(width, 2)) * subSampled(height, 2))
        return QByteArray();
    Lossless image;
    image.width = width;
    image.height = height;
    image.cacheBits = cacheBits;
    image.groupIndices.resize(size_t(groups));
    for (int i = 0; i < groups; ++i)
        image.groupIndices[size_t(i)] = i;
    return file(image);
}

} // namespace WebPFixtures
