#include "imageio/previews.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/errors.h"
#include "imageio/vips_save.h"

namespace zorv::imageio {
namespace {

using vips::VError;
using vips::VImage;

// The composition as 8-bit sRGB.
VImage eight_bit(const composed_planes& picture)
{
    VImage rgb = channel_image(picture, channel::red)
                     .bandjoin(channel_image(picture, channel::green))
                     .bandjoin(channel_image(picture, channel::blue));
    if (picture.is_float()) {
        // Brought to 16 bits over the full range first: libvips finds percentiles of integer images.
        const double low = rgb.min(), high = std::max(double(rgb.max()), low + 1e-30);
        rgb = rgb.linear(65535 / (high - low), -low * 65535 / (high - low)).cast(VIPS_FORMAT_USHORT);
        const double top = std::max(1, rgb.percent(99.8));
        rgb = rgb.linear(255 / top, 0.5);
        rgb = (rgb > 255).ifthenelse(255, rgb);
    } else if (picture.bits() > 8) {
        rgb = rgb.linear(1.0 / 257, 0.5);  // v * 255 / 65535, rounded (the cast truncates)
    }
    return rgb.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

double reduction(size dims, int long_side)
{
    const int longer = std::max(dims.width, dims.height);
    return longer <= long_side ? 1.0 : double(long_side) / longer;
}

VImage reduced(const VImage& rgb, double scale)
{
    return scale >= 1 ? rgb : rgb.resize(scale, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
}

std::vector<double> ink(rgb8 c) { return {double(c[0]), double(c[1]), double(c[2])}; }

// A line two pixels wide.
void draw_thick_line(VImage& canvas, rgb8 colour, double x0, double y0, double x1, double y1)
{
    const std::vector<double> i = ink(colour);
    const int a = int(std::lround(x0)), b = int(std::lround(y0)), c = int(std::lround(x1)), d = int(std::lround(y1));
    canvas.draw_line(i, a, b, c, d);
    canvas.draw_line(i, a + 1, b, c + 1, d);
    canvas.draw_line(i, a, b + 1, c, d + 1);
}

// Text for libvips's text, which reads Pango markup.
std::string markup_escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

void draw_text(VImage& canvas, const std::string& text, int x, int y, rgb8 colour)
{
    const VImage mask =
        VImage::text(markup_escaped(text).c_str(), VImage::option()->set("font", "sans 9")->set("dpi", 96));
    canvas.draw_mask(ink(colour), mask, x, y);
}

void save_png(const std::string& path, const VImage& image)
{
    try {
        save_image(path, "png", image, nullptr);
    } catch (const VError& e) {
        fail(path + ": cannot write the picture (" + std::string(e.what()) + ")");
    }
}

}  // namespace

void write_thumbnail(const std::string& path, const composed_planes& picture, int long_side)
{
    save_png(path, reduced(eight_bit(picture), reduction(picture.dims(), long_side)));
}

void write_full_size(const std::string& path, const composed_planes& picture) { save_png(path, eight_bit(picture)); }

void write_residual_map(const std::string& path, const composed_planes& picture, int long_side,
                        const residual_drawing& drawing)
{
    const double scale = reduction(picture.dims(), long_side);
    const VImage thumbnail = reduced(eight_bit(picture), scale);
    constexpr int strip = 44;
    // Dimmed, so that the marks stand out; the strip below on white.
    VImage canvas = thumbnail.linear(0.6, 0)
                        .cast(VIPS_FORMAT_UCHAR)
                        .embed(0, 0, thumbnail.width(), thumbnail.height() + strip,
                               VImage::option()->set("extend", VIPS_EXTEND_WHITE))
                        .copy_memory();
    for (const residual_mark& m : drawing.marks) {
        const double x = m.x * scale, y = m.y * scale;
        draw_thick_line(canvas, m.arrow, x, y, x + m.dx * drawing.magnify, y + m.dy * drawing.magnify);
    }
    // The dots over the arrows, the longest shifts last: where two channels' tiles
    // meet, the worse one shows.
    std::vector<residual_mark> dots = drawing.marks;
    std::stable_sort(dots.begin(), dots.end(), [](const residual_mark& a, const residual_mark& b) {
        return std::hypot(a.dx, a.dy) < std::hypot(b.dx, b.dy);
    });
    for (const residual_mark& m : dots)
        canvas.draw_circle(ink(m.dot), int(std::lround(m.x * scale)), int(std::lround(m.y * scale)), 2,
                           VImage::option()->set("fill", true));
    const int bar_y = thumbnail.height() + 12;
    const double bar = drawing.bar_shift * drawing.magnify;
    draw_thick_line(canvas, {0, 0, 0}, 8, bar_y, 8 + bar, bar_y);
    draw_thick_line(canvas, {0, 0, 0}, 8, bar_y - 4, 8, bar_y + 4);
    draw_thick_line(canvas, {0, 0, 0}, 8 + bar, bar_y - 4, 8 + bar, bar_y + 4);
    draw_text(canvas, drawing.bar_label, int(bar) + 16, bar_y - 8, {0, 0, 0});
    draw_text(canvas, drawing.legend, 8, bar_y + 10, {0, 0, 0});
    save_png(path, canvas);
}

}  // namespace zorv::imageio
