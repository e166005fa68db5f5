/*
 * Gathers each window's peak, levels and digit readings into a bounded list of cells and paints
 * them into one picture with cairo. TPlotData::Add folds every window into the last cell. When the
 * list is full, Merge pairs the cells up, so memory stays fixed while each cell stands for twice
 * as many windows. Draw maps windows onto pixel columns and those onto cells. It paints the peak
 * bars, eight frequency rows and a digit strip per detector, and a time axis. TPlotFile opens its
 * output first, then writes one drawing with Write.
 */
#include "Plot.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

struct TRgb {
    double R, G, B;
};

// Brightness follows the level in dB: level 10 (about -70 dB of full scale) and below is black,
// full scale is near white, through dark red and orange between.
TRgb LevelColour(int32_t Level) {
    // Levels below 1 count as 1, which keeps log10 finite. Level 1000 is 60 dB, so v is about
    // 0.61, between the second and third stops.
    const double db = 20 * std::log10(double(std::max<int32_t>(Level, 1)));
    const double v = std::clamp((db - 20) / (86 - 20), 0.0, 1.0);
    const TRgb stops[4] = {{0, 0, 0.04}, {0.45, 0.04, 0.4}, {0.95, 0.45, 0.08}, {1, 1, 0.8}};
    const double at = v * 3;
    // Capping i at 2 makes v = 1 land on the last stop with t = 1 instead of reading past the
    // array.
    const int i = std::min(int(at), 2);
    const double t = at - i;
    return {stops[i].R + (stops[i + 1].R - stops[i].R) * t, stops[i].G + (stops[i + 1].G - stops[i].G) * t,
            stops[i].B + (stops[i + 1].B - stops[i].B) * t};
}

void Text(cairo_t* Cr, double X, double Y, const std::string& S, double Size, bool RightAligned = false,
          bool Centred = false) {
    // One font size serves both the measure and the draw; RightAligned puts the text's end at X,
    // Centred puts its middle there.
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

// A column of the picture and the windows it shows: one window over several pixels, or, for a long
// recording, several windows in one pixel, which then shows the largest of their values.
struct TColumn {
    int X0, X1;
    size_t First, Last;
};

std::vector<TColumn> Columns(long N, int Width) {
    std::vector<TColumn> columns;
    if (N == 0) return columns;
    const double perBuffer = double(Width) / N;
    // At one pixel or more per window, each window gets its own pixel span, rounded so that
    // neighbouring spans meet without gaps.
    if (perBuffer >= 1) {
        for (long i = 0; i < N; ++i)
            columns.push_back({plot::Left + int(std::lround(i * perBuffer)),
                               plot::Left + int(std::lround((i + 1) * perBuffer)), size_t(i), size_t(i)});
        return columns;
    }
    for (int c = 0; c < Width; ++c) {
        const long first = long(c / perBuffer),
                   last = std::min(N - 1, long(std::ceil((c + 1) / perBuffer)) - 1);
        columns.push_back({plot::Left + c, plot::Left + c + 1, size_t(first), size_t(std::max(first, last))});
    }
    return columns;
}

// Draws the whole picture onto Cr, reading the cells, window count, span, length and runs from
// Data.
void Draw(cairo_t* Cr, const TPlotData& Data, const std::string& Name) {
    const std::vector<TPlotData::TCell>& cellsOf = Data.Cells();
    const long n = Data.Windows();
    const int width = plot::DataWidth(n);
    const double perBuffer = n > 0 ? double(width) / n : 0;
    const double seconds = Data.Seconds();
    // A column's windows, as the cells that hold them.
    const size_t span = size_t(Data.Span());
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
    // The key is laid out from the right edge leftwards: each label is measured and drawn, then
    // its swatch goes 14 pixels further left, with 12 more before the next entry.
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
    // Columns are worked out in windows, then divided by the span to index cells; with a span of
    // 4, windows 8 to 11 map to cell 2.
    std::vector<TColumn> cells = Columns(n, width);
    for (TColumn& c : cells) {
        c.First /= span;
        c.Last /= span;
    }
    cairo_set_source_rgb(Cr, 0.25, 0.3, 0.45);
    for (const TColumn& c : cells) {
        int32_t peak = 0;
        for (size_t i = c.First; i <= c.Last; ++i)
            peak = std::max(peak, cellsOf[i].Peak);
        // A bar's height is the peak over full scale 32768, capped at 1 and rounded to whole
        // pixels; all bars join one path, filled once below.
        const double h = std::round(plot::PeakHeight * std::min(1.0, peak / 32768.0));
        cairo_rectangle(Cr, c.X0, plot::PeakTop + plot::PeakHeight - h, c.X1 - c.X0, h);
    }
    cairo_fill(Cr);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, plot::Left - 6, plot::PeakTop + plot::PeakHeight / 2 + 4, "peak", 10, true);

    const char* titles[2] = {"SinSos", "Goertzel-style"};
    const TDetector detectors[2] = {TDetector::SinSos, TDetector::Goertzel};
    for (int d = 0; d < 2; ++d) {
        const int top = plot::RowsTop[d];
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, plot::Left, top - 4, titles[d], 11);
        for (int k = 0; k < DtmfFreqCount; ++k) {
            // k = 0, the lowest frequency, is drawn at the bottom of the band.
            const int y = top + (DtmfFreqCount - 1 - k) * plot::RowHeight;
            cairo_set_source_rgb(Cr, 0, 0, 0);
            Text(Cr, plot::Left - 6, y + plot::RowHeight - 2, std::to_string(int(DtmfFreqs[k])) + " Hz", 10,
                 true);
            for (const TColumn& c : cells) {
                int32_t level = 0;
                for (size_t i = c.First; i <= c.Last; ++i)
                    level = std::max(level, cellsOf[i].Levels[d][k]);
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
        for (const TColumn& c : cells) {
            bool digit = false, differs = false;
            for (size_t i = c.First; i <= c.Last; ++i) {
                digit = digit || cellsOf[i].Digit[d];
                differs = differs || cellsOf[i].Differs[d];
            }
            // A column with no digit in any of its cells keeps the grey strip; it turns red if any
            // of them differs.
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
        for (const TDigitRun& r : Data.Runs()) {
            // A run is labelled only where it is at least 8 pixels wide, centred over its middle.
            if (r.Detector != detectors[d] || r.Windows * perBuffer < 8) continue;
            cairo_set_source_rgb(Cr, 1, 1, 1);
            Text(Cr, x(r.FirstWindow + r.Windows / 2.0), strip + plot::StripHeight - 3,
                 std::string(1, r.Digit), 11, false, true);
        }
    }

    // The time axis, in seconds.
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 1);
    // The half-pixel offset puts the 1-pixel line on one pixel row rather than across two.
    cairo_move_to(Cr, plot::Left, plot::AxisTop + 0.5);
    cairo_line_to(Cr, plot::Left + width, plot::AxisTop + 0.5);
    cairo_stroke(Cr);
    const double step = TickStep(seconds, width);
    // The 1e-9 slack keeps the last tick when rounding leaves t times step a hair past the length.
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

bool TPlotFile::Write(const TPlotData& Data, const std::string& Title, std::string& Error) {
    // A single mutex shared by every TPlotFile means only one picture is drawn at a time, even
    // with several jobs.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock(drawing);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, plot::Width(Data.Windows()), plot::Height);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, Data, Title);
    // The drawing's status is taken before the context is destroyed and is passed on with the
    // surface.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return FOutput.Write(surface, status, Error);
}

void TPlotData::Add(const TWindowLevels& W, const TDigitReading* Readings) {
    // A full list is halved before the new window goes in, so it holds at most KeptWindows cells.
    if (FCells.size() == KeptWindows) Merge();
    // A new window starts a cell of its own, or joins the last one while it has room.
    if (FWindows % FSpan == 0) FCells.push_back(TCell{});
    TCell& c = FCells.back();
    c.Peak = std::max(c.Peak, W.Levels.Peak);
    for (int d = 0; d < 2; ++d) {
        const int32_t* levels = DetectorLevels(W.Levels, TDetector(d));
        for (int k = 0; k < DtmfFreqCount; ++k)
            c.Levels[d][k] = std::max(c.Levels[d][k], levels[k]);
        const TDigitReading& mine = Readings[d];
        const TDigitReading& other = Readings[1 - d];
        if (!mine.IsDigit) continue;
        c.Digit[d] = true;
        // Differs stays set once any window in the cell had this detector's digit with none or a
        // different one from the other.
        c.Differs[d] = c.Differs[d] || !other.IsDigit || other.Digit != mine.Digit;
    }
    ++FWindows;
    // A run is labelled only where it is 8 pixels wide; pixels only get narrower as windows come,
    // so the runs that cannot be labelled any more are let go.
    if (FRuns.size() >= 1024) {
        // Pixels per window at the current count; narrow runs are dropped only once 1024 or more
        // have built up.
        const double perWindow = double(plot::DataWidth(FWindows)) / double(FWindows);
        std::vector<TDigitRun> kept;
        for (const TDigitRun& r : FRuns)
            if (r.Windows * perWindow >= 8) kept.push_back(r);
        FRuns.swap(kept);
    }
}

void TPlotData::AddRun(const TDigitRun& R) {
    FRuns.push_back(R);
}

void TPlotData::Merge() {
    const size_t n = FCells.size();
    // Cells 2i and 2i+1 combine into cell i with the larger peak and levels and either flag;
    // writing in place works because i never passes 2i.
    for (size_t i = 0; i < n / 2; ++i) {
        TCell m = FCells[2 * i];
        const TCell& b = FCells[2 * i + 1];
        m.Peak = std::max(m.Peak, b.Peak);
        for (int d = 0; d < 2; ++d) {
            for (int k = 0; k < DtmfFreqCount; ++k)
                m.Levels[d][k] = std::max(m.Levels[d][k], b.Levels[d][k]);
            m.Digit[d] = m.Digit[d] || b.Digit[d];
            m.Differs[d] = m.Differs[d] || b.Differs[d];
        }
        FCells[i] = m;
    }
    FCells.resize(n / 2);
    // Each cell now covers twice as many windows, which both Add's modulo test and Draw's division
    // by the span rely on.
    FSpan *= 2;
}
