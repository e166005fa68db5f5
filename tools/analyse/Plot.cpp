#include "Plot.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

struct TRgb {
    double R, G, B;
};

// Brightness follows the level in dB: level 10 (about -70 dB of full scale) and below is black,
// full scale is near white, through dark red and orange between.
TRgb LevelColour(int32_t Level) {
    const double db = 20 * std::log10(double(std::max<int32_t>(Level, 1)));
    const double v = std::clamp((db - 20) / (86 - 20), 0.0, 1.0);
    const TRgb stops[4] = {{0, 0, 0.04}, {0.45, 0.04, 0.4}, {0.95, 0.45, 0.08}, {1, 1, 0.8}};
    const double at = v * 3;
    const int i = std::min(int(at), 2);
    const double t = at - i;
    return {stops[i].R + (stops[i + 1].R - stops[i].R) * t, stops[i].G + (stops[i + 1].G - stops[i].G) * t,
            stops[i].B + (stops[i + 1].B - stops[i].B) * t};
}

void Text(cairo_t* Cr, double X, double Y, const std::string& S, double Size, bool RightAligned = false,
          bool Centred = false) {
    cairo_set_font_size(Cr, Size);
    cairo_text_extents_t e;
    cairo_text_extents(Cr, S.c_str(), &e);
    if (RightAligned) X -= e.x_advance;
    if (Centred) X -= e.x_advance / 2;
    cairo_move_to(Cr, X, Y);
    cairo_show_text(Cr, S.c_str());
}

// A step between time labels that leaves them at least 70 pixels apart.
double TickStep(double Seconds, int Width) {
    const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (double s : steps)
        if (Seconds <= 0 || s * Width / Seconds >= 70) return s;
    return 7200;
}

// A column of the picture and the buffers it shows: one buffer over several pixels, or, for a long
// recording, several buffers in one pixel, which then shows the largest of their values.
struct TCell {
    int X0, X1;
    size_t First, Last;
};

std::vector<TCell> Cells(long N, int Width) {
    std::vector<TCell> cells;
    if (N == 0) return cells;
    const double perBuffer = double(Width) / N;
    if (perBuffer >= 1) {
        for (long i = 0; i < N; ++i)
            cells.push_back({plot::Left + int(std::lround(i * perBuffer)),
                             plot::Left + int(std::lround((i + 1) * perBuffer)), size_t(i), size_t(i)});
        return cells;
    }
    for (int c = 0; c < Width; ++c) {
        const long first = long(c / perBuffer),
                   last = std::min(N - 1, long(std::ceil((c + 1) / perBuffer)) - 1);
        cells.push_back({plot::Left + c, plot::Left + c + 1, size_t(first), size_t(std::max(first, last))});
    }
    return cells;
}

void Draw(cairo_t* Cr, const TWindowSeries& Series, const TDigitRule& Rule, const std::string& Name) {
    const std::vector<TWindowLevels>& Buffers = Series.Windows;
    const long n = long(Buffers.size());
    const int width = plot::DataWidth(n);
    const double perBuffer = n > 0 ? double(width) / n : 0;
    const double seconds = Series.Seconds();
    auto x = [&](double Buffer) { return plot::Left + Buffer * perBuffer; };

    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    // Buffers rarely fall on whole pixels; smoothed edges would show as seams between them.
    cairo_set_antialias(Cr, CAIRO_ANTIALIAS_NONE);
    cairo_select_font_face(Cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, plot::Left, 15, Name, 12);
    // The key to the digit strips, at the top right.
    const double legend = plot::Left + width;
    const struct {
        TRgb C;
        const char* Label;
    } key[2] = {{{0.85, 0.15, 0.1}, "this detector only"}, {{0.2, 0.65, 0.25}, "both detectors"}};
    double right = legend;
    for (const auto& k : key) {
        cairo_set_font_size(Cr, 10);
        cairo_text_extents_t e;
        cairo_text_extents(Cr, k.Label, &e);
        right -= e.x_advance;
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, right, 15, k.Label, 10);
        right -= 14;
        cairo_set_source_rgb(Cr, k.C.R, k.C.G, k.C.B);
        cairo_rectangle(Cr, right, 6, 10, 10);
        cairo_fill(Cr);
        right -= 12;
    }

    // The peak, as bars rising to full scale.
    cairo_set_source_rgb(Cr, 0.93, 0.93, 0.93);
    cairo_rectangle(Cr, plot::Left, plot::PeakTop, width, plot::PeakHeight);
    cairo_fill(Cr);
    const std::vector<TCell> cells = Cells(n, width);
    cairo_set_source_rgb(Cr, 0.25, 0.3, 0.45);
    for (const TCell& c : cells) {
        int32_t peak = 0;
        for (size_t i = c.First; i <= c.Last; ++i)
            peak = std::max(peak, Buffers[i].Levels.Peak);
        const double h = std::round(plot::PeakHeight * std::min(1.0, peak / 32768.0));
        cairo_rectangle(Cr, c.X0, plot::PeakTop + plot::PeakHeight - h, c.X1 - c.X0, h);
    }
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, plot::Left - 6, plot::PeakTop + plot::PeakHeight / 2 + 4, "peak", 10, true);

    const char* titles[2] = {"correlation (sinsos)", "Goertzel-style"};
    const TDetector detectors[2] = {TDetector::SinSos, TDetector::Goertzel};
    std::vector<TDigitReading> readings[2];
    for (int d = 0; d < 2; ++d)
        for (const TWindowLevels& b : Buffers)
            readings[d].push_back(ReadDigit(b, detectors[d], Rule));
    for (int d = 0; d < 2; ++d) {
        const int top = plot::RowsTop[d];
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, plot::Left, top - 4, titles[d], 11);
        for (int k = 0; k < DtmfFreqCount; ++k) {
            const int y = top + (DtmfFreqCount - 1 - k) * plot::RowHeight;
            cairo_set_source_rgb(Cr, 0, 0, 0);
            Text(Cr, plot::Left - 6, y + plot::RowHeight - 2, std::to_string(int(DtmfFreqs[k])) + " Hz", 10,
                 true);
            for (const TCell& c : cells) {
                int32_t level = 0;
                for (size_t i = c.First; i <= c.Last; ++i)
                    level = std::max(level, DetectorLevels(Buffers[i].Levels, detectors[d])[k]);
                const TRgb rgb = LevelColour(level);
                cairo_set_source_rgb(Cr, rgb.R, rgb.G, rgb.B);
                cairo_rectangle(Cr, c.X0, y, c.X1 - c.X0, plot::RowHeight);
                cairo_fill(Cr);
            }
        }
        // The runs: green where the other detector reads the same digit, red where it does not.
        const int strip = top + DtmfFreqCount * plot::RowHeight + plot::StripGap;
        cairo_set_source_rgb(Cr, 0.92, 0.92, 0.92);
        cairo_rectangle(Cr, plot::Left, strip, width, plot::StripHeight);
        cairo_fill(Cr);
        for (const TCell& c : cells) {
            bool digit = false, differs = false;
            for (size_t i = c.First; i <= c.Last; ++i) {
                const TDigitReading& mine = readings[d][i];
                const TDigitReading& other = readings[1 - d][i];
                if (!mine.IsDigit) continue;
                digit = true;
                differs = differs || !other.IsDigit || other.Digit != mine.Digit;
            }
            if (!digit) continue;
            if (differs)
                cairo_set_source_rgb(Cr, 0.85, 0.15, 0.1);
            else
                cairo_set_source_rgb(Cr, 0.2, 0.65, 0.25);
            cairo_rectangle(Cr, c.X0, strip, c.X1 - c.X0, plot::StripHeight);
            cairo_fill(Cr);
        }
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, plot::Left - 6, strip + plot::StripHeight - 3, "digits", 10, true);
        for (const TDigitRun& r : DigitRuns(Series, detectors[d], Rule)) {
            if (r.Windows * perBuffer < 8) continue;
            cairo_set_source_rgb(Cr, 1, 1, 1);
            Text(Cr, x(r.FirstWindow + r.Windows / 2.0), strip + plot::StripHeight - 3,
                 std::string(1, r.Digit), 11, false, true);
        }
    }

    // The time axis, in seconds.
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 1);
    cairo_move_to(Cr, plot::Left, plot::AxisTop + 0.5);
    cairo_line_to(Cr, plot::Left + width, plot::AxisTop + 0.5);
    cairo_stroke(Cr);
    const double step = TickStep(seconds, width);
    for (int t = 0; seconds > 0 && t * step <= seconds + 1e-9; ++t) {
        const double px = std::round(plot::Left + t * step / seconds * width) + 0.5;
        cairo_move_to(Cr, px, plot::AxisTop);
        cairo_line_to(Cr, px, plot::AxisTop + 5);
        cairo_stroke(Cr);
        char label[32];
        std::snprintf(label, sizeof label, "%g", t * step);
        Text(Cr, px, plot::AxisTop + 17, label, 10, false, true);
    }
    Text(Cr, plot::Left + width, plot::AxisTop + 28, "time (s)", 10, true);
}

} // namespace

bool TPlotFile::Open(const std::string& Path, std::string& Error) {
    return FOutput.Open(Path, Error);
}

bool TPlotFile::Write(const TWindowSeries& Series, const TDigitRule& Rule, const std::string& Title,
                      std::string& Error) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, plot::Width(long(Series.Windows.size())), plot::Height);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, Series, Rule, Title);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return FOutput.Write(surface, status, Error);
}
