/*
 * Renders soft shadows on the CPU. The shape is painted into an 8-bit alpha mask, the mask is
 * blurred in place by three successive box blurs per axis, sized to approximate a Gaussian, and
 * each mask value then scales a premultiplied colour into an ARGB image. All passes share one
 * scratch vector, and each line is copied into it before being overwritten.
 */
#include "Pexora/ui/PXShadow.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Box widths whose three passes approximate a Gaussian of deviation sigma.
std::array<int, 3> boxesForGauss(qreal sigma)
{
    // The variance of n boxes of width w is n(w² - 1)/12; setting it equal to sigma² with n = 3
    // gives this ideal width, sqrt(4·sigma² + 1).
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Box widths must be odd so that each box has a centre sample, so an even floor drops to the
    // next lower odd width.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal mIdeal = (12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4.0 * lower - 4);
    // m is how many of the three passes use the smaller width, which keeps the total variance near
    // sigma². For sigma 2: the ideal is 4.12, lower 3, upper 5, and mIdeal 1.5 rounds to 2, giving
    // widths {3, 3, 5}.
    const int m = int(std::round(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// One box pass of half-width r along a line of n samples with stride `step`.
void boxLine(uchar *data, int n, qsizetype step, int r, std::vector<int> &scratch)
{
    if (r <= 0 || n <= 0)
        return;
    // The line is copied first because the output overwrites data in place while the running sum
    // still needs the original samples.
    scratch.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        scratch[size_t(i)] = data[i * step];
    const int window = 2 * r + 1;
    int sum = 0;
    // Outside the image counts as clear.
    for (int i = 0; i <= std::min(r, n - 1); ++i)
        sum += scratch[size_t(i)];
    // A running sum over the window centred on i gives each output as a rounded average; the
    // sample entering on the right is then added and the one leaving on the left removed, so the
    // cost is linear in n for any r. With r = 1 and samples 0, 255, 0, the first output is (255 +
    // 1) / 3 = 85.
    for (int i = 0; i < n; ++i) {
        data[i * step] = uchar((sum + window / 2) / window);
        const int add = i + r + 1;
        const int remove = i - r;
        if (add < n)
            sum += scratch[size_t(add)];
        if (remove >= 0)
            sum -= scratch[size_t(remove)];
    }
}

} // namespace

void PXShadow::blurAlpha(QImage &alpha8, qreal sigma)
{
    // Sigmas below half a pixel leave the image unchanged.
    if (sigma < 0.5 || alpha8.isNull())
        return;
    Q_ASSERT(alpha8.format() == QImage::Format_Alpha8);
    const int w = alpha8.width(), h = alpha8.height();
    const qsizetype stride = alpha8.bytesPerLine();
    std::vector<int> scratch;
    // Each width runs over every row and then over every column before the next width is applied.
    for (int box : boxesForGauss(sigma)) {
        const int r = (box - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(alpha8.scanLine(y), w, 1, r, scratch);
        uchar *bits = alpha8.bits();
        // Columns use the same routine, stepping by bytesPerLine from each column's first byte.
        for (int x = 0; x < w; ++x)
            boxLine(bits + x, h, stride, r, scratch);
    }
}

QImage PXShadow::render(const QPainterPath &shape, const QRectF &bounds, qreal devicePixelRatio, qreal radius,
                        const QColor &color)
{
    // Sizes are in device pixels: bounds of 20×10 at ratio 2 give a 40×20 mask, and an empty size
    // returns a null image.
    const QSize deviceSize = (bounds.size() * devicePixelRatio).toSize();
    if (deviceSize.isEmpty())
        return {};
    QImage mask(deviceSize, QImage::Format_Alpha8);
    // The mask starts fully clear, because a newly constructed QImage holds uninitialised data.
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling and then translating maps the top-left of bounds to the mask origin at device
        // resolution.
        p.scale(devicePixelRatio, devicePixelRatio);
        p.translate(-bounds.topLeft());
        p.fillPath(shape, Qt::black);
    }
    // Sigma is converted to device pixels so the blur looks the same at any pixel ratio.
    blurAlpha(mask, sigmaForRadius(radius) * devicePixelRatio);

    QImage out(deviceSize, QImage::Format_ARGB32_Premultiplied);
    // Premultiplying once lets each pixel scale all four channels by the mask value alone; a mask
    // value of 128 gives about half of each channel, which is still a valid premultiplied pixel.
    const QRgb premultiplied = qPremultiply(color.rgba());
    const int a = qAlpha(premultiplied), r = qRed(premultiplied), g = qGreen(premultiplied), b = qBlue(premultiplied);
    for (int y = 0; y < deviceSize.height(); ++y) {
        const uchar *src = mask.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < deviceSize.width(); ++x) {
            const int m = src[x];
            dst[x] = qRgba(r * m / 255, g * m / 255, b * m / 255, a * m / 255);
        }
    }
    // With the ratio set, painters draw the image at the logical size of bounds.
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}
