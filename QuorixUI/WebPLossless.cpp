#include "QuorixUI/WebPLossless.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kLiteralCodes = 256;
constexpr int kLengthCodes = 24;
constexpr int kDistanceCodes = 40;
constexpr int kMaxCacheBits = 11;
constexpr int kMaxCodeLength = 15;
constexpr int kCodesPerGroup = 5;
constexpr int kMaxAlphabet = kLiteralCodes + kLengthCodes + (1 << kMaxCacheBits);
// Group indices are the red and green bytes of the meta prefix-code image's pixels.
constexpr int kMaxGroups = 0x10000;
// Above this many groups (or above the image's pixels) libwebp renumbers the groups to the ones
// used, so unused indices cost no tables.
constexpr int kRenumberAbove = 1000;

// The order in which a normal code gives the lengths of its code-length code's symbols.
constexpr int kCodeLengthCodes = 19;
constexpr uchar kCodeLengthOrder[kCodeLengthCodes] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Distance codes 1 to 120 name nearby pixels: each byte holds the rows up in its high nibble and
// 8 minus the columns left in its low nibble.
constexpr int kNearDistances = 120;
constexpr uchar kNearDistance[kNearDistances] = {
    0x18, 0x07, 0x17, 0x19, 0x28, 0x06, 0x27, 0x29, 0x16, 0x1a, 0x26, 0x2a, 0x38, 0x05, 0x37, 0x39, 0x15, 0x1b,
    0x36, 0x3a, 0x25, 0x2b, 0x48, 0x04, 0x47, 0x49, 0x14, 0x1c, 0x35, 0x3b, 0x46, 0x4a, 0x24, 0x2c, 0x58, 0x45,
    0x4b, 0x34, 0x3c, 0x03, 0x57, 0x59, 0x13, 0x1d, 0x56, 0x5a, 0x23, 0x2d, 0x44, 0x4c, 0x55, 0x5b, 0x33, 0x3d,
    0x68, 0x02, 0x67, 0x69, 0x12, 0x1e, 0x66, 0x6a, 0x22, 0x2e, 0x54, 0x5c, 0x43, 0x4d, 0x65, 0x6b, 0x32, 0x3e,
    0x78, 0x01, 0x77, 0x79, 0x53, 0x5d, 0x11, 0x1f, 0x64, 0x6c, 0x42, 0x4e, 0x76, 0x7a, 0x21, 0x2f, 0x75, 0x7b,
    0x31, 0x3f, 0x63, 0x6d, 0x52, 0x5e, 0x00, 0x74, 0x7c, 0x41, 0x4f, 0x10, 0x20, 0x62, 0x6e, 0x30, 0x73, 0x7d,
    0x51, 0x5f, 0x40, 0x72, 0x7e, 0x61, 0x6f, 0x50, 0x71, 0x7f, 0x60, 0x70};

enum Transform { Predictor = 0, CrossColour = 1, SubtractGreen = 2, ColourIndexing = 3 };

// The sides of an image sampled one pixel per block of 2^bits x 2^bits.
int subSampled(int size, int bits)
{
    return (size + (1 << bits) - 1) >> bits;
}

// The alphabet of a group's code: green with the length prefixes and the colour cache, red, blue,
// alpha, distance.
int alphabetSize(int code, int cacheBits)
{
    if (code == 0)
        return kLiteralCodes + kLengthCodes + (cacheBits > 0 ? 1 << cacheBits : 0);
    return code == 4 ? kDistanceCodes : kLiteralCodes;
}

// Bits from the least significant of each byte on. libwebp's reader holds 64 bits at a time and
// flags only a read past them, so a buffer shorter than 8 bytes reads as if padded with zero
// bytes to 8. Past the end the reader goes on giving zeros and ok() turns false.
class Bits
{
public:
    Bits(const uchar *data, qsizetype size, qint64 position)
        : m_data(data), m_size(size), m_position(position), m_end(8 * std::max<qint64>(size, 8))
    {
    }

    // Up to 24 bits, the first read the least significant.
    quint32 read(int count)
    {
        quint32 value = 0;
        for (int got = 0; got < count;) {
            const qint64 byte = m_position >> 3;
            const int shift = int(m_position & 7);
            const int take = std::min(8 - shift, count - got);
            const quint32 bits = byte < m_size ? m_data[byte] : 0;
            value |= ((bits >> shift) & ((1u << take) - 1)) << got;
            got += take;
            m_position += take;
        }
        return value;
    }

    int bit() { return int(read(1)); }

    bool ok() const { return m_position <= m_end; }

private:
    const uchar *m_data;
    qsizetype m_size;
    qint64 m_position;
    qint64 m_end;
};

// How many symbols have each code length, 1 to 15.
using LengthCounts = std::array<int, kMaxCodeLength + 1>;

// Whether libwebp builds a table from codes of these lengths: at least one symbol; a single
// symbol makes a code of no bits whatever its length; otherwise the codes must fill the code
// space exactly, neither over-subscribed nor incomplete.
bool isBuildable(const LengthCounts &counts)
{
    int used = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length)
        used += counts[length];
    if (used == 0)
        return false;
    if (used == 1)
        return true;
    int open = 1;
    int nodes = 1;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        open <<= 1;
        nodes += open;
        open -= counts[length];
        if (open < 0)
            return false;
    }
    return nodes == 2 * used - 1;
}

// A canonical prefix code for decoding: symbols ordered by code length, then by value. Codes are
// sent most significant bit first.
class PrefixCode
{
public:
    // False when libwebp would refuse the lengths (see isBuildable()).
    bool build(const uchar *lengths, int size)
    {
        m_counts.fill(0);
        for (int symbol = 0; symbol < size; ++symbol) {
            if (lengths[symbol] > 0)
                ++m_counts[lengths[symbol]];
        }
        if (!isBuildable(m_counts))
            return false;
        LengthCounts offsets{};
        for (int length = 1; length < kMaxCodeLength; ++length)
            offsets[length + 1] = offsets[length] + m_counts[length];
        m_symbols.assign(size_t(offsets[kMaxCodeLength] + m_counts[kMaxCodeLength]), 0);
        for (int symbol = 0; symbol < size; ++symbol) {
            if (lengths[symbol] > 0)
                m_symbols[size_t(offsets[lengths[symbol]]++)] = quint16(symbol);
        }
        return true;
    }

    // The symbol of a code alone, read with no bits; -1 for a code of more symbols.
    int single() const { return m_symbols.size() == 1 ? m_symbols[0] : -1; }

    // The next symbol. Past the end of the data the bits read as zeros and the reader's ok()
    // turns false; a complete code always ends within 15 bits.
    int read(Bits &bits) const
    {
        if (m_symbols.size() == 1)
            return m_symbols[0];
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= kMaxCodeLength; ++length) {
            code |= bits.bit();
            const int count = m_counts[length];
            if (code - first < count)
                return m_symbols[size_t(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return 0; // not reached for a buildable code
    }

private:
    LengthCounts m_counts{};
    std::vector<quint16> m_symbols;
};

// A group's or sub-image's five codes.
using Group = std::array<PrefixCode, kCodesPerGroup>;

// Length and distance prefixes: the first four values plain, then extra bits above a base.
int prefixValue(int symbol, Bits &bits)
{
    if (symbol < 4)
        return symbol + 1;
    const int extra = (symbol - 2) >> 1;
    const int offset = (2 + (symbol & 1)) << extra;
    return offset + int(bits.read(extra)) + 1;
}

// A distance code as pixels back: codes up to 120 name a nearby pixel by rows up and columns
// left, at least 1 where a narrow image makes that less; larger codes count from 121.
int pixelDistance(int code, int width)
{
    if (code > kNearDistances)
        return code - kNearDistances;
    const int near = kNearDistance[code - 1];
    const int distance = (near >> 4) * width + 8 - (near & 0x0f);
    return std::max(distance, 1);
}

// An image stream read as libwebp reads it, up to the main image's pixels.
class Walker
{
public:
    Walker(const uchar *data, qsizetype size, qint64 position) : m_bits(data, size, position) {}

    std::optional<WebPLossless::Codes> mainImage(int width, int height)
    {
        // Transforms, each kind at most once. Colour indexing bundles pixels, narrowing what
        // follows.
        int xsize = width;
        unsigned seen = 0;
        while (m_bits.bit()) {
            const int type = int(m_bits.read(2));
            if (seen & (1u << type))
                return std::nullopt;
            seen |= 1u << type;
            if (type == Predictor || type == CrossColour) {
                const int bits = int(m_bits.read(3)) + 2;
                if (!subImage(subSampled(xsize, bits), subSampled(height, bits), nullptr))
                    return std::nullopt;
            } else if (type == ColourIndexing) {
                const int colours = int(m_bits.read(8)) + 1;
                const int bundle = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
                if (!subImage(colours, 1, nullptr))
                    return std::nullopt;
                xsize = subSampled(xsize, bundle);
            }
        }
        int cacheBits = 0;
        if (!readCacheBits(cacheBits))
            return std::nullopt;

        int groupsRead = 1;
        int groups = 1;
        if (m_bits.bit()) {
            const int precision = int(m_bits.read(3)) + 2;
            std::vector<quint32> indices;
            if (!subImage(subSampled(xsize, precision), subSampled(height, precision), &indices))
                return std::nullopt;
            std::vector<bool> used(kMaxGroups);
            int largest = 0;
            groups = 0;
            for (const quint32 pixel : indices) {
                const int index = int((pixel >> 8) & 0xffff);
                largest = std::max(largest, index);
                if (!used[size_t(index)]) {
                    used[size_t(index)] = true;
                    ++groups;
                }
            }
            groupsRead = largest + 1;
            if (groupsRead <= kRenumberAbove && groupsRead <= qint64(xsize) * height)
                groups = groupsRead;
        }
        if (!m_bits.ok())
            return std::nullopt;

        // Every group's codes are read and checked, the unused ones too.
        for (int group = 0; group < groupsRead; ++group) {
            for (int code = 0; code < kCodesPerGroup; ++code) {
                if (!readCode(alphabetSize(code, cacheBits), nullptr))
                    return std::nullopt;
            }
        }
        return WebPLossless::Codes{groups, groupsRead, cacheBits,
                                   qint64(groups) * WebPLossless::tableSize(cacheBits)};
    }

private:
    bool readCacheBits(int &cacheBits)
    {
        cacheBits = 0;
        if (m_bits.bit()) {
            cacheBits = int(m_bits.read(4));
            if (cacheBits < 1 || cacheBits > kMaxCacheBits)
                return false;
        }
        return true;
    }

    // One prefix code over the alphabet, checked as libwebp checks it; kept in `code` when
    // given. Without one, only the count of each length is taken, so the work follows the bits
    // read rather than the alphabet.
    bool readCode(int alphabet, PrefixCode *code)
    {
        LengthCounts counts{};
        if (code)
            std::fill(m_lengths.begin(), m_lengths.begin() + alphabet, uchar(0));
        const auto put = [&](int symbol, int length, int run) {
            if (length > 0)
                counts[length] += run;
            if (code && length > 0)
                std::fill(m_lengths.begin() + symbol, m_lengths.begin() + symbol + run, uchar(length));
        };

        if (m_bits.bit()) {
            // One or two symbols given outright, each with a one-bit code. A symbol outside the
            // alphabet (the distance code's) is dropped; one given twice counts once.
            const int symbols = m_bits.bit() + 1;
            const int first = int(m_bits.read(m_bits.bit() ? 8 : 1));
            const int second = symbols == 2 ? int(m_bits.read(8)) : -1;
            if (first < alphabet)
                put(first, 1, 1);
            if (second >= 0 && second < alphabet && second != first)
                put(second, 1, 1);
        } else {
            // Code lengths coded with a code of their own: 0 to 15 literal, 16 repeats the last
            // non-zero length (8 before any) 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138
            // zeros.
            const int given = int(m_bits.read(4)) + 4;
            if (given > kCodeLengthCodes)
                return false;
            uchar codeLengths[kCodeLengthCodes] = {};
            for (int i = 0; i < given; ++i)
                codeLengths[kCodeLengthOrder[i]] = uchar(m_bits.read(3));
            if (!m_codeLengthCode.build(codeLengths, kCodeLengthCodes))
                return false;
            // The count of lengths sent (a repeat is one), when not the whole alphabet.
            int tokens = alphabet;
            if (m_bits.bit()) {
                const int bits = 2 + 2 * int(m_bits.read(3));
                tokens = 2 + int(m_bits.read(bits));
                if (tokens > alphabet)
                    return false;
            }
            const int single = m_codeLengthCode.single();
            if (single >= 0 && single < 16) {
                // Every token is that length and takes no bits.
                put(0, single, tokens);
            } else {
                int symbol = 0;
                int previous = 8;
                for (; symbol < alphabet && tokens > 0; --tokens) {
                    const int length = m_codeLengthCode.read(m_bits);
                    if (length < 16) {
                        put(symbol++, length, 1);
                        if (length != 0)
                            previous = length;
                        continue;
                    }
                    const int slot = length - 16;
                    const int run = int(m_bits.read(slot == 0 ? 2 : slot == 1 ? 3 : 7)) + (slot == 2 ? 11 : 3);
                    if (run > alphabet - symbol)
                        return false;
                    put(symbol, slot == 0 ? previous : 0, run);
                    symbol += run;
                    if (!m_bits.ok())
                        return false;
                }
            }
        }
        if (!m_bits.ok())
            return false;
        return code ? code->build(m_lengths.data(), alphabet) : isBuildable(counts);
    }

    // A sub-image of the given sides: its colour cache, one group of codes, then its pixels. The
    // pixels are kept in `pixels` when given (the meta prefix-code image's); the other sub-images
    // only need their length in bits.
    bool subImage(int width, int height, std::vector<quint32> *pixels)
    {
        int cacheBits = 0;
        if (!readCacheBits(cacheBits))
            return false;
        Group group;
        for (int code = 0; code < kCodesPerGroup; ++code) {
            if (!readCode(alphabetSize(code, cacheBits), &group[size_t(code)]))
                return false;
        }
        const qint64 total = qint64(width) * height;
        std::vector<quint32> cache;
        if (pixels) {
            pixels->assign(size_t(total), 0);
            cache.assign(cacheBits > 0 ? size_t(1) << cacheBits : 0, 0);
        }
        // Every pixel goes through the colour cache as it is made; libwebp inserts them later,
        // but always before the next lookup.
        qint64 at = 0;
        const auto put = [&](quint32 argb) {
            if (pixels) {
                (*pixels)[size_t(at)] = argb;
                if (cacheBits > 0)
                    cache[(argb * 0x1e35a7bdu) >> (32 - cacheBits)] = argb;
            }
            ++at;
        };
        while (at < total) {
            const int green = group[0].read(m_bits);
            if (green < kLiteralCodes) {
                const quint32 red = quint32(group[1].read(m_bits));
                const quint32 blue = quint32(group[2].read(m_bits));
                const quint32 alpha = quint32(group[3].read(m_bits));
                put(alpha << 24 | red << 16 | quint32(green) << 8 | blue);
            } else if (green < kLiteralCodes + kLengthCodes) {
                const int length = prefixValue(green - kLiteralCodes, m_bits);
                const int distance = pixelDistance(prefixValue(group[4].read(m_bits), m_bits), width);
                if (!m_bits.ok() || distance > at || length > total - at)
                    return false;
                if (pixels) {
                    for (int i = 0; i < length; ++i)
                        put((*pixels)[size_t(at - distance)]);
                } else {
                    at += length;
                }
            } else {
                put(pixels ? cache[size_t(green - kLiteralCodes - kLengthCodes)] : 0);
            }
            if (!m_bits.ok())
                return false;
        }
        return true;
    }

    Bits m_bits;
    std::vector<uchar> m_lengths = std::vector<uchar>(kMaxAlphabet);
    PrefixCode m_codeLengthCode;
};

} // namespace

std::optional<WebPLossless::Header> WebPLossless::header(const uchar *payload, qsizetype size)
{
    if (!payload || size < headerSize || payload[0] != 0x2f)
        return std::nullopt;
    Bits bits(payload, size, 8);
    const int width = int(bits.read(14)) + 1;
    const int height = int(bits.read(14)) + 1;
    const bool alpha = bits.bit();
    if (bits.read(3) != 0)
        return std::nullopt;
    return Header{width, height, alpha};
}

std::optional<WebPLossless::Image> WebPLossless::image(const uchar *payload, qsizetype size)
{
    const std::optional<Header> found = header(payload, size);
    if (!found)
        return std::nullopt;
    // libwebp reads the stream with the header, so a short payload is padded as a whole.
    Walker walker(payload, size, qint64(headerSize) * 8);
    const std::optional<Codes> codes = walker.mainImage(found->width, found->height);
    if (!codes)
        return std::nullopt;
    return Image{*found, *codes};
}

std::optional<WebPLossless::Codes> WebPLossless::codes(const uchar *stream, qsizetype size, int width, int height)
{
    if (!stream || size < 0 || width < 1 || height < 1 || width > maxSide || height > maxSide)
        return std::nullopt;
    Walker walker(stream, size, 0);
    return walker.mainImage(width, height);
}
