#pragma once
// Running zorvane-align as users run it, and the planted plates its tests feed it.

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "core/geometry.h"

namespace zorv {

struct finished {
    int status = -1;
    QString out, err;
};

// Runs zorvane-align with `args`, standard input empty.
finished align(const QStringList& args);

QJsonObject json_of(const QString& line);
QStringList lines_of(const QString& text);
point offset_in(const QJsonObject& report, const char* channel);

// Soft waves and grain; the same scene in each frame, moved, with its own
// gain, level and noise.
double scene(int x, int y);

struct planted {
    int rx, ry, bx, by;  // red's and blue's content moved from green's
};

// Three frames of `frame` size stacked blue, green, red, plus two rows the cut drops.
QImage plate(size frame, planted p, bool sixteen);

}  // namespace zorv
