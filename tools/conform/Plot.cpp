#include "Plot.h"

#include "BlockLevels.h"
#include "Codec.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int Columns = 4, PanelW = 300, PanelH = 210, Margin = 20, TitleH = 30, LegendH = 22;
constexpr int PlotLeft = 46, PlotRight = 12, PlotTop = 22, PlotBottom = 36;

struct TRgb {
    double R, G, B;
};
// One colour per subject, told apart also in grey.
constexpr TRgb SubjectColours[] = {{0.1, 0.35, 0.8}, {0.85, 0.35, 0.05}, {0.55, 0.2, 0.6},
                                   {0.1, 0.1, 0.1},  {0.0, 0.65, 0.75},  {0.75, 0.6, 0.0}};
constexpr size_t ColourCount = sizeof SubjectColours / sizeof SubjectColours[0];

// One panel: which cases it shows, its axes and the requirement's limits.
struct TPanel {
    TSweep Sweep;
    int32_t Series; // frequency sweep: the frequency's index; otherwise -1
    std::string Title, XLabel, YLabel;
    double XMin, XMax, YMax, KeyScale;  // x = Key * KeyScale
    std::vector<double> Accept, Reject; // limits drawn in green (must read) and red (must not)
    bool MinPerX = false;               // several cases at one x (several series): the worst
    double YMin = 0;
};

TPanel Simple(TSweep S, const char* Title, const char* XLabel, double XMin, double XMax,
              std::vector<double> Accept, std::vector<double> Reject = {}, bool MinPerX = false,
              int32_t Series = -1) {
    TPanel p{
        S, Series, Title, XLabel, "share read right", XMin, XMax, 1, 1, std::move(Accept), std::move(Reject)};
    p.MinPerX = MinPerX;
    return p;
}

std::vector<TPanel> Panels() {
    std::vector<TPanel> p;
    for (int32_t f = 0; f < DtmfFreqCount; ++f)
        p.push_back({TSweep::Frequency,
                     f,
                     "frequency: " + std::to_string(int(DtmfFreqs[f])) + " Hz off by",
                     "offset (%)",
                     "share read right",
                     -6,
                     6,
                     1,
                     0.1,
                     {-1.5, 1.5},
                     {-3.5, 3.5}});
    p.push_back({TSweep::Twist,
                 -1,
                 "twist",
                 "high group over low (dB)",
                 "share read right",
                 -20,
                 20,
                 1,
                 1,
                 {-8, 4},
                 {}});
    p.push_back(
        {TSweep::Level, -1, "level", "each tone (dBm0)", "share read right", -50, 3, 1, 1, {-25, 0}, {}});
    p.push_back(
        {TSweep::Duration, -1, "duration", "tone (ms)", "share read right", 10, 60, 1, 1, {40}, {23}});
    p.push_back({TSweep::Pause,
                 -1,
                 "pause",
                 "pause between two tones (ms)",
                 "digits per pair",
                 10,
                 60,
                 2,
                 1,
                 {40},
                 {}});
    p.push_back({TSweep::Interruption,
                 -1,
                 "interruption",
                 "gap in a tone (ms)",
                 "digits per tone",
                 1,
                 20,
                 2,
                 1,
                 {10},
                 {}});
    p.push_back(
        {TSweep::Noise, -1, "noise", "SNR per tone (dB)", "share read right", -10, 30, 1, 1, {15}, {}});
    p.push_back(Simple(TSweep::FrequencyBoth, "frequency-both: the same way", "offset of both (%)", -6, 6,
                       {-1.5, 1.5}, {-3.5, 3.5}, false, 0));
    p.push_back(Simple(TSweep::FrequencyBoth, "frequency-both: opposite ways",
                       "low's offset (%; high's the opposite)", -6, 6, {-1.5, 1.5}, {-3.5, 3.5}, false, 1));
    p.back().KeyScale = p[p.size() - 2].KeyScale = 0.1;
    p.push_back(Simple(TSweep::LevelReject, "level-reject", "each tone (dBm0)", -70, -25, {}, {-55}));
    p.push_back(
        Simple(TSweep::Cycle, "cycle (the worst of each)", "tone + pause (ms)", 70, 100, {93}, {}, true));
    for (int32_t d = 0; d < DialToneCount; ++d)
        p.push_back(Simple(TSweep::DialTone, d == 0 ? "dial tone 350+440 Hz" : "dial tone 425 Hz",
                           "dial tone over each tone (dB)", -20, 25, {10}, {}, false, d));
    p.push_back(Simple(TSweep::ThirdTone, "third tone (the worst frequency)",
                       "third tone over each tone (dB)", -40, 0, {-16}, {}, true));
    p.push_back(
        Simple(TSweep::Codec, "codec", "1-2 G.711, 3 G.726, 4 GSM, 5 IMA, 6-7 AMR 12.2/4.75", 0.5, 7.5, {}));
    p.back().KeyScale = 1;
    p.push_back(Simple(TSweep::Echo, "echo", "echo delay (ms)", 0, 170, {}));
    p.push_back(Simple(TSweep::TalkDown, "talk-down", "stretch of speech", 0.5, 8.5, {}));
    TPanel timing = Simple(TSweep::Timing, "timing", "burst", 0, 160, {}, {});
    timing.YLabel = "start, end error (ms)";
    timing.YMin = -40;
    timing.YMax = 40;
    p.push_back(timing);
    return p;
}

void Text(cairo_t* Cr, double X, double Y, const std::string& S, double Size, double Align = 0) {
    cairo_set_font_size(Cr, Size);
    cairo_text_extents_t e;
    cairo_text_extents(Cr, S.c_str(), &e);
    cairo_move_to(Cr, X - e.x_advance * Align, Y);
    cairo_show_text(Cr, S.c_str());
}

// A step between axis labels that gives about five of them.
double Step(double Span) {
    for (double s : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0})
        if (Span / s <= 7) return s;
    return 50;
}

void DrawPanel(cairo_t* Cr, const TPanel& P, double X0, double Y0,
               const std::vector<TPlotSubject>& Subjects) {
    const double left = X0 + PlotLeft, right = X0 + PanelW - PlotRight, top = Y0 + PlotTop,
                 bottom = Y0 + PanelH - PlotBottom;
    auto x = [&](double V) { return left + (V - P.XMin) / (P.XMax - P.XMin) * (right - left); };
    const double span = P.YMax - P.YMin;
    auto y = [&](double V) {
        return bottom - (std::max(std::min(V, P.YMax + span * 0.04), P.YMin - span * 0.04) - P.YMin) / span *
                            (bottom - top);
    };
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, left, Y0 + 14, P.Title, 11);
    cairo_set_source_rgb(Cr, 0.96, 0.96, 0.96);
    cairo_rectangle(Cr, left, top, right - left, bottom - top);
    cairo_fill(Cr);
    // The limits: green where every signal must be read, red where none may be.
    cairo_set_line_width(Cr, 1.5);
    if (P.Sweep == TSweep::Timing) { // the limits are on the error, across the panel
        cairo_set_source_rgb(Cr, 0.2, 0.65, 0.25);
        for (double v : {-double(limit::TimingMs), double(limit::TimingMs)}) {
            cairo_move_to(Cr, left, std::round(y(v)) + 0.5);
            cairo_line_to(Cr, right, std::round(y(v)) + 0.5);
        }
        cairo_stroke(Cr);
    }
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<double>& at = kind == 0 ? P.Accept : P.Reject;
        cairo_set_source_rgb(Cr, kind == 0 ? 0.2 : 0.85, kind == 0 ? 0.65 : 0.15, kind == 0 ? 0.25 : 0.1);
        for (double v : at) {
            cairo_move_to(Cr, std::round(x(v)) + 0.5, top);
            cairo_line_to(Cr, std::round(x(v)) + 0.5, bottom);
        }
        cairo_stroke(Cr);
    }
    // Axes and labels.
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 1);
    cairo_rectangle(Cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
    cairo_stroke(Cr);
    const double step = Step(P.XMax - P.XMin);
    for (double v = std::ceil(P.XMin / step) * step; v <= P.XMax + 1e-9; v += step) {
        cairo_move_to(Cr, std::round(x(v)) + 0.5, bottom);
        cairo_line_to(Cr, std::round(x(v)) + 0.5, bottom + 4);
        cairo_stroke(Cr);
        char label[16];
        std::snprintf(label, sizeof label, "%g", v);
        Text(Cr, x(v), bottom + 14, label, 9, 0.5);
    }
    for (int i = 0; i <= 4; ++i) {
        const double v = P.YMin + span * i / 4;
        cairo_move_to(Cr, left - 4, std::round(y(v)) + 0.5);
        cairo_line_to(Cr, left, std::round(y(v)) + 0.5);
        cairo_stroke(Cr);
        char label[16];
        std::snprintf(label, sizeof label, "%g", v);
        Text(Cr, left - 6, y(v) + 3, label, 9, 1);
    }
    Text(Cr, (left + right) / 2, bottom + 28, P.XLabel, 10, 0.5);
    cairo_save(Cr);
    cairo_translate(Cr, X0 + 12, (top + bottom) / 2);
    cairo_rotate(Cr, -M_PI / 2);
    Text(Cr, 0, 0, P.YLabel, 9, 0.5);
    cairo_restore(Cr);
    // One curve per subject, through the cases in the order of the swept value.
    for (size_t s = 0; s < Subjects.size(); ++s) {
        const TRgb c = SubjectColours[s % ColourCount];
        for (const TSweepResult& r : *Subjects[s].Results) {
            if (r.Sweep != P.Sweep) continue;
            std::vector<std::vector<std::pair<double, double>>> curves(1);
            if (P.Sweep == TSweep::Timing) {
                // Each burst's start and end error, when the digits were read right.
                curves.resize(2);
                for (size_t i = 0; i < r.Cases.size(); ++i) {
                    const TCase& k = r.Cases[i];
                    const TOutcome& o = r.Outcomes[i];
                    if (!o.HasTimes || o.Times.size() != k.Bursts.size() || o.Digits != k.Expected) continue;
                    for (size_t b = 0; b < k.Bursts.size(); ++b) {
                        curves[0].push_back({double(b), 1000 * (o.Times[b].first - k.Bursts[b].first)});
                        curves[1].push_back({double(b), 1000 * (o.Times[b].second - k.Bursts[b].second)});
                    }
                }
            }
            for (size_t i = 0; i < r.Cases.size() && P.Sweep != TSweep::Timing; ++i) {
                if (P.Series >= 0 && r.Cases[i].Series != P.Series) continue;
                const double v = Response(r.Sweep, r.Cases[i], r.Outcomes[i]);
                const double at = r.Sweep == TSweep::Codec ? r.Cases[i].Key + 1 : r.Cases[i].Key * P.KeyScale;
                if (!std::isnan(v)) curves[0].push_back({at, v});
            }
            for (auto& points : curves) {
                std::sort(points.begin(), points.end());
                if (P.MinPerX) {
                    // The worst response at each x.
                    std::vector<std::pair<double, double>> worst;
                    for (const auto& p : points)
                        if (!worst.empty() && worst.back().first == p.first)
                            worst.back().second = std::min(worst.back().second, p.second);
                        else
                            worst.push_back(p);
                    points = worst;
                }
                cairo_set_source_rgb(Cr, c.R, c.G, c.B);
                cairo_set_line_width(Cr, 1.6);
                for (size_t i = 0; i < points.size(); ++i)
                    (i ? cairo_line_to : cairo_move_to)(Cr, x(points[i].first), y(points[i].second));
                if (points.size() == 1)
                    cairo_arc(Cr, x(points[0].first), y(points[0].second), 2.5, 0, 2 * M_PI);
                cairo_stroke(Cr);
            }
        }
    }
}

void Draw(cairo_t* Cr, const std::vector<TPlotSubject>& Subjects) {
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    cairo_select_font_face(Cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, Margin, 20,
         "DTMF receiver tests: green lines where every signal must be read, red where none may", 12);
    for (size_t s = 0; s < Subjects.size(); ++s) {
        const TRgb c = SubjectColours[s % ColourCount];
        const double y = TitleH + LegendH * double(s) + 4;
        cairo_set_source_rgb(Cr, c.R, c.G, c.B);
        cairo_rectangle(Cr, Margin, y, 18, 4);
        cairo_fill(Cr);
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, Margin + 26, y + 6, Subjects[s].Name, 11);
    }
    const double top = TitleH + LegendH * double(Subjects.size()) + 8;
    const std::vector<TPanel> panels = Panels();
    for (size_t i = 0; i < panels.size(); ++i)
        DrawPanel(Cr, panels[i], Margin + double(i % Columns) * PanelW, top + double(i / Columns) * PanelH,
                  Subjects);
}

} // namespace

bool TScorecardPlot::Open(const std::string& Path, std::string& Error) {
    // Opened now, so that a folder that cannot take it fails before the run; drawn into at the end.
    return FOutput.Open(Path, Error);
}

bool TScorecardPlot::Write(const std::vector<TPlotSubject>& Subjects, std::string& Error) {
    const int rows = (int(Panels().size()) + Columns - 1) / Columns;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * Margin + Columns * PanelW,
                                   TitleH + LegendH * int(Subjects.size()) + 8 + rows * PanelH + Margin);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, Subjects);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return FOutput.Write(surface, status, Error);
}
