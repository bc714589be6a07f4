#include "imageio/previews.h"

#include <algorithm>
#include <cmath>
#include <map>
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

// Box-averaged by the whole factor first (fast on a large plate), then
// Lanczos for the rest.
VImage reduced(VImage rgb, double scale)
{
    if (scale >= 1) return rgb;
    const int whole = int(1 / scale);
    if (whole >= 2) rgb = rgb.shrink(whole, whole), scale *= whole;
    return scale >= 1 ? rgb : rgb.resize(scale, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
}

std::vector<double> ink(rgb8 c) { return {double(c[0]), double(c[1]), double(c[2])}; }

// An 8-bit RGB picture in memory to draw marks on: hundreds of short lines
// and dots, each a few pixels, cost nothing here (a libvips draw call each
// would cost more than the thumbnail).
class raster {
public:
    explicit raster(const VImage& rgb) : width_(rgb.width()), height_(rgb.height())
    {
        std::size_t bytes = 0;
        void* data = rgb.write_to_memory(&bytes);
        pixels_.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + bytes);
        g_free(data);
    }

    void set(int x, int y, rgb8 c)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::copy(c.begin(), c.end(), pixels_.begin() + (std::ptrdiff_t(y) * width_ + x) * 3);
    }

    // Two pixels wide.
    void line(double x0, double y0, double x1, double y1, rgb8 c)
    {
        const int steps = std::max(1, int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
        for (int k = 0; k <= steps; ++k) {
            const int x = int(std::lround(x0 + (x1 - x0) * k / steps)),
                      y = int(std::lround(y0 + (y1 - y0) * k / steps));
            set(x, y, c), set(x + 1, y, c), set(x, y + 1, c);
        }
    }

    void dot(double cx, double cy, int radius, rgb8 c)
    {
        const int x0 = int(std::lround(cx)), y0 = int(std::lround(cy));
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius + radius) set(x0 + x, y0 + y, c);
    }

    // A copy of its own: the raster may go.
    [[nodiscard]] VImage image() const
    {
        return VImage::new_from_memory(const_cast<std::uint8_t*>(pixels_.data()), pixels_.size(), width_, height_, 3,
                                       VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .copy_memory();
    }

private:
    int width_, height_;
    std::vector<std::uint8_t> pixels_;
};

// Text for libvips's text, which reads Pango markup.
std::string markup_escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    return out;
}

// Each text is laid out once per run: a batch draws the same few on every map.
const VImage& text_mask(const std::string& text)
{
    static std::map<std::string, VImage> made;
    auto it = made.find(text);
    if (it == made.end())
        it = made.emplace(text, VImage::text(markup_escaped(text).c_str(),
                                             VImage::option()->set("font", "sans 9")->set("dpi", 96))
                                    .copy_memory())
                 .first;
    return it->second;
}

void draw_text(VImage& canvas, const std::string& text, int x, int y, rgb8 colour)
{
    canvas.draw_mask(ink(colour), text_mask(text), x, y);
}

void save_png(const std::string& path, const VImage& image)
{
    try {
        save_image(path, "png", image, nullptr, false);  // the folder is synced once for all of an input's
    } catch (const VError& e) {
        fail(path + ": cannot write the picture (" + std::string(e.what()) + ")");
    }
}

void draw_residual_map(const std::string& path, const VImage& thumbnail, double scale, const residual_drawing& drawing)
{
    constexpr int strip = 44;
    // Dimmed, so that the marks stand out; the strip below on white.
    raster canvas(thumbnail.linear(0.6, 0)
                      .cast(VIPS_FORMAT_UCHAR)
                      .embed(0, 0, thumbnail.width(), thumbnail.height() + strip,
                             VImage::option()->set("extend", VIPS_EXTEND_WHITE)));
    for (const residual_mark& m : drawing.marks) {
        const double x = m.x * scale, y = m.y * scale;
        canvas.line(x, y, x + m.dx * drawing.magnify, y + m.dy * drawing.magnify, m.arrow);
    }
    // The dots over the arrows, the longest shifts last: where two channels' tiles
    // meet, the worse one shows.
    std::vector<residual_mark> dots = drawing.marks;
    std::stable_sort(dots.begin(), dots.end(), [](const residual_mark& a, const residual_mark& b) {
        return std::hypot(a.dx, a.dy) < std::hypot(b.dx, b.dy);
    });
    for (const residual_mark& m : dots) canvas.dot(m.x * scale, m.y * scale, 2, m.dot);
    const int bar_y = thumbnail.height() + 12;
    const double bar = drawing.bar_shift * drawing.magnify;
    const rgb8 black{0, 0, 0};
    canvas.line(8, bar_y, 8 + bar, bar_y, black);
    canvas.line(8, bar_y - 4, 8, bar_y + 4, black);
    canvas.line(8 + bar, bar_y - 4, 8 + bar, bar_y + 4, black);
    VImage image = canvas.image();
    draw_text(image, drawing.bar_label, int(bar) + 16, bar_y - 8, black);
    draw_text(image, drawing.legend, 8, bar_y + 10, black);
    save_png(path, image);
}

}  // namespace

void write_thumbnail(const std::string& path, const composed_planes& picture, int long_side, const residual_map* map)
{
    const double scale = thumbnail_scale(picture.dims(), long_side);
    // Made once, in memory: the residual map is drawn on it.
    const VImage thumbnail = reduced(eight_bit(picture), scale).copy_memory();
    save_png(path, thumbnail);
    if (map) draw_residual_map(map->path, thumbnail, scale, map->drawing);
}

void write_full_size(const std::string& path, const composed_planes& picture) { save_png(path, eight_bit(picture)); }

double thumbnail_scale(size dims, int long_side)
{
    const int longer = std::max(dims.width, dims.height);
    return longer <= long_side ? 1.0 : double(long_side) / longer;
}

}  // namespace zorv::imageio
