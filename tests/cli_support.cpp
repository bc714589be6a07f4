/*
 * Runs the aligner as a separate process, takes its reports apart, and builds synthetic plates
 * whose shifts are known beforehand. A test saves a plate, passes its path to align, and sends the
 * captured output through lines_of and json_of to offset_in. Failures met here are recorded with
 * EXPECT, so the caller goes on with whatever value comes back.
 */
#include "cli_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zorv {

finished align(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ZORVANE_ALIGN, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
    // A process ended by a signal gives -1, which keeps it apart from real exit codes.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QJsonObject json_of(const QString& line)
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << line.toStdString();
    return d.object();
}

QStringList lines_of(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }

point offset_in(const QJsonObject& report, const char* channel)
{
    // A missing channel gives an empty array, whose out-of-range elements read as 0, so it comes
    // back as (0, 0).
    const QJsonArray a = report["offsets"].toObject()[channel].toArray();
    return {a[0].toInt(), a[1].toInt()};
}

double scene(int x, int y)
{
    return 0.5 + 0.2 * std::sin(x / 11.0) * std::cos(y / 15.0) + 0.1 * std::sin((x + 2 * y) / 37.0);
}

QImage plate(size frame, planted p, bool sixteen)
{
    std::mt19937 random(11);
    std::vector<double> grain(std::size_t(frame.width + 64) * (frame.height + 64));
    for (double& g : grain) g = std::uniform_real_distribution(-0.12, 0.12)(random);
    auto value = [&](int x, int y) {
        // The grain reaches 32 pixels beyond the frame on each side, so content moved by up to 32
        // still brings in fresh grain; farther out the edge repeats.
        x = std::clamp(x, -32, frame.width + 31), y = std::clamp(y, -32, frame.height + 31);
        return scene(x, y) + grain[std::size_t(y + 32) * (frame.width + 64) + std::size_t(x + 32)];
    };
    QImage image(frame.width, 3 * frame.height + 2, sixteen ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    const struct {
        int dx, dy;
        double gain, level;
    } frames[3] = {{p.bx, p.by, 0.7, 0.1}, {0, 0, 0.9, 0.05}, {p.rx, p.ry, 0.6, 0.2}};
    const double top = sixteen ? 65535 : 255;
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const double noise = std::uniform_real_distribution(-0.004, 0.004)(random);
                // Subtracting the shift moves content the positive way: with dx = 5, scene column
                // 10 lands in column 15. Unlike the grain, the noise is drawn per sample and does
                // not move with the scene.
                const double v = frames[k].level + frames[k].gain * value(x - frames[k].dx, y - frames[k].dy) + noise;
                const auto sample = static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * top));
                if (sixteen)
                    reinterpret_cast<std::uint16_t*>(image.scanLine(k * frame.height + y))[x] = std::uint16_t(sample);
                else
                    image.scanLine(k * frame.height + y)[x] = std::uint8_t(sample);
            }
    return image;
}

}  // namespace zorv
