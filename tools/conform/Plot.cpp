/*
 * Draws the scorecard's plot: a grid of panels, Columns wide, each showing every subject's
 * response curve in its own colour against the requirement's limit lines. Panels builds a fixed
 * panel list from the same sweep ranges and limits the verdicts use; some sweeps are split over
 * several panels by series. Draw paints the title, one legend row per subject, and then each panel
 * through DrawFrame and DrawCurves. Open is called before the run and Write at the end; Write
 * sizes the image from the number of panels and subjects.
 */
#include "Plot.h"

#include "BlockLevels.h"
#include "Codec.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using namespace sweep;

namespace {

// Sizes in pixels: with 4 columns of 300 and margins of 20, the image is 2*20 + 4*300 = 1240 wide.
constexpr int Columns = 4, PanelW = 300, PanelH = 210, Margin = 20, TitleH = 30, LegendH = 22;
// The plot area's insets within a panel: 300-46-12 = 242 pixels wide and 210-22-36 = 152 tall.
constexpr int PlotLeft = 46, PlotRight = 12, PlotTop = 22, PlotBottom = 36;

struct TRgb {
    double R, G, B;
};
// One colour per subject, told apart also in grey.
constexpr TRgb SubjectColours[] = {{0.1, 0.35, 0.8}, {0.85, 0.35, 0.05}, {0.55, 0.2, 0.6},
                                   {0.1, 0.1, 0.1},  {0.0, 0.65, 0.75},  {0.75, 0.6, 0.0}};
// Colours are picked by subject index modulo this count, so a seventh subject reuses the first
// colour.
constexpr size_t ColourCount = sizeof SubjectColours / sizeof SubjectColours[0];
constexpr TRgb AcceptColour = {0.2, 0.65, 0.25}, RejectColour = {0.85, 0.15, 0.1};

// One panel: which responses it shows, its axes and the requirement's limits.
struct TPanel {
    TPanel(TSweep S, std::string T, std::string X, double Min, double Max, std::vector<double> A,
           std::vector<double> R = {})
        : Sweep(S), Title(std::move(T)), XLabel(std::move(X)), XMin(Min), XMax(Max), Accept(std::move(A)),
          Reject(std::move(R)) {}
    TSweep Sweep;
    std::string Title, XLabel, YLabel = "share read right";
    double XMin, XMax;
    std::vector<double> Accept, Reject; // limits across x: green (must read) and red (must not)
    int32_t Series = -1;                // only this series' responses; -1: every series
    bool CurvePerSeries = false;        // a curve for each series (else one curve)
    // Maps a response's swept value to the axis. Offsets swept in tenths use KeyScale 0.1, so 25
    // is drawn at 2.5 %. The codec panel's XOffset 1 draws codec index 0 at x = 1.
    double KeyScale = 1, XOffset = 0;   // x = swept value * KeyScale + XOffset
    bool MinPerX = false;               // several responses at one x (several series): the worst
    double YMin = 0, YMax = 1;
    std::vector<double> AcceptY; // limits across y, green
};

// The swept offsets' panels, in %.
TPanel OffsetPanel(TSweep S, const std::string& Title, const char* XLabel, int32_t Series) {
    // The limits are held in tenths of a percent and turned into percent here; both the accept and
    // the reject limits are symmetric about zero.
    const double most = OffsetMaxTenths / 10.0, accept = limit::AcceptTenths / 10.0,
                 reject = limit::RejectTenths / 10.0;
    TPanel p(S, Title, XLabel, -most, most, {-accept, accept}, {-reject, reject});
    p.Series = Series;
    p.KeyScale = 0.1;
    return p;
}

std::vector<TPanel> Panels() {
    std::vector<TPanel> p;
    // One panel per DTMF frequency; each shows only the responses whose Series is that frequency's
    // index.
    for (int32_t f = 0; f < DtmfFreqCount; ++f)
        p.push_back(OffsetPanel(TSweep::Frequency,
                                "frequency: " + std::to_string(int(DtmfFreqs[f])) + " Hz off by",
                                "offset (%)", f));
    p.push_back(TPanel(TSweep::Twist, "twist", "high group over low (dB)", -TwistMaxDb, TwistMaxDb,
                       {-double(limit::TwistHighBelowDb), double(limit::TwistHighAboveDb)}));
    p.push_back(TPanel(TSweep::Level, "level", "each tone (dBm0)", LevelBottomDBm0, LevelTopDBm0,
                       {double(limit::LevelBottomDBm0), double(limit::LevelTopDBm0)}));
    p.push_back(TPanel(TSweep::Duration, "duration", "tone (ms)", DurationMinMs, DurationMaxMs,
                       {double(limit::AcceptMs)}, {double(limit::RejectMs)}));
    p.push_back(TPanel(TSweep::Pause, "pause", "pause between two tones (ms)", PauseMinMs, PauseMaxMs,
                       {double(limit::PauseMs)}));
    p.back().YLabel = "digits per pair";
    p.back().YMax = 2;
    p.push_back(TPanel(TSweep::Interruption, "interruption", "gap in a tone (ms)", GapMinMs, GapMaxMs,
                       {double(limit::GapMs)}));
    p.back().YLabel = "digits per tone";
    p.back().YMax = 2;
    p.push_back(TPanel(TSweep::Noise, "noise", "SNR per tone (dB)", NoiseBottomDb, NoiseTopDb,
                       {double(limit::NoiseSnrDb)}));
    // Series 0 of the frequency-both sweep is both tones off the same way; series 1 is opposite
    // ways.
    p.push_back(OffsetPanel(TSweep::FrequencyBoth, "frequency-both: the same way", "offset of both (%)", 0));
    p.push_back(OffsetPanel(TSweep::FrequencyBoth, "frequency-both: opposite ways",
                            "low's offset (%; high's the opposite)", 1));
    p.push_back(TPanel(TSweep::LevelReject, "level-reject", "each tone (dBm0)", LevelRejectBottomDBm0,
                       LevelRejectTopDBm0, {}, {double(limit::RejectBelowDBm0)}));
    // The x axis is tone plus pause, with tone and pause stepped together, so it runs from twice
    // the shortest to twice the longest.
    p.push_back(TPanel(TSweep::Cycle, "cycle (the worst of each)", "tone + pause (ms)", 2 * CycleShortestMs,
                       2 * CycleLongestMs, {double(CycleToneMs + CyclePauseMs)}));
    p.back().MinPerX = true;
    for (int32_t d = 0; d < DialToneCount; ++d) {
        p.push_back(TPanel(TSweep::DialTone, std::string("dial tone ") + DialToneName(d),
                           "dial tone over each tone (dB)", DialToneBelowDb, DialToneAboveDb,
                           {double(limit::DialToneDb)}));
        p.back().Series = d;
    }
    p.push_back(TPanel(TSweep::ThirdTone, "third tone (the worst frequency)",
                       "third tone over each tone (dB)", ThirdToneBottomDb, ThirdToneTopDb,
                       {double(limit::ThirdToneDb)}));
    p.back().MinPerX = true;
    // The codecs numbered from 1, as the axis names them.
    const double codecs = double(sizeof AllCodecs / sizeof AllCodecs[0]);
    p.push_back(TPanel(TSweep::Codec, "codec", "1-2 G.711, 3 G.726, 4 GSM, 5 IMA, 6-7 AMR 12.2/4.75", 0.5,
                       codecs + 0.5, {}));
    p.back().XOffset = 1;
    p.push_back(TPanel(TSweep::Echo, "echo", "echo delay (ms)", 0, 170, {}));
    p.push_back(TPanel(TSweep::TalkDown, "talk-down", "stretch of speech", 0.5,
                       FullPlan().TalkDownStretches + 0.5, {}));
    // The timing errors of each burst of the decode test; the limits are on the error.
    const TPlan full = FullPlan();
    // The x axis counts the decode test's bursts; CurvePerSeries draws a curve for each series,
    // and the y label names the start and end errors.
    p.push_back(TPanel(TSweep::Timing, "timing", "burst", 0, double(KeyCount) * full.DecodeRounds, {}));
    p.back().YLabel = "start, end error (ms)";
    p.back().CurvePerSeries = true;
    p.back().YMin = -40;
    p.back().YMax = 40;
    p.back().AcceptY = {-double(limit::TimingMs), double(limit::TimingMs)};
    return p;
}

void Text(cairo_t* Cr, double X, double Y, const std::string& S, double Size, double Align = 0) {
    cairo_set_font_size(Cr, Size);
    cairo_text_extents_t e;
    cairo_text_extents(Cr, S.c_str(), &e);
    cairo_move_to(Cr, X - e.x_advance * Align, Y);
    cairo_show_text(Cr, S.c_str());
}

void SetColour(cairo_t* Cr, const TRgb& C) {
    cairo_set_source_rgb(Cr, C.R, C.G, C.B);
}

// A step between axis labels that gives about five of them.
double Step(double Span) {
    // Takes the first step that gives at most 7 intervals. A span of 24 gives 5 (4.8 steps). A
    // span of 170 passes 20 (8.5 steps) and ends at 50.
    for (double s : {0.5, 1.0, 2.0, 5.0, 10.0, 20.0})
        if (Span / s <= 7) return s;
    return 50;
}

// Where a panel draws: its plot area, and the values' places in it.
struct TArea {
    const TPanel& P;
    double Left, Right, Top, Bottom;
    TArea(const TPanel& Panel, double X0, double Y0)
        : P(Panel), Left(X0 + PlotLeft), Right(X0 + PanelW - PlotRight), Top(Y0 + PlotTop),
          Bottom(Y0 + PanelH - PlotBottom) {}
    // A linear map from XMin..XMax onto the plot area's left and right edges.
    double X(double V) const { return Left + (V - P.XMin) / (P.XMax - P.XMin) * (Right - Left); }
    // Values beyond the axis are drawn just outside it.
    double Y(double V) const {
        const double span = P.YMax - P.YMin;
        // Values are clamped to 4 % of the span beyond the y range. With 0..1, a value of 3 is
        // drawn at 1.04, just above the frame.
        return Bottom - (std::max(std::min(V, P.YMax + span * 0.04), P.YMin - span * 0.04) - P.YMin) / span *
                            (Bottom - Top);
    }
};

// The panel's title, background, the requirement's limits, the axes and their labels.
void DrawFrame(cairo_t* Cr, const TArea& A, double X0, double Y0) {
    const TPanel& P = A.P;
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, A.Left, Y0 + 14, P.Title, 11);
    cairo_set_source_rgb(Cr, 0.96, 0.96, 0.96);
    cairo_rectangle(Cr, A.Left, A.Top, A.Right - A.Left, A.Bottom - A.Top);
    cairo_fill(Cr);
    // The limits: green where every signal must be read, red where none may be.
    cairo_set_line_width(Cr, 1.5);
    if (!P.AcceptY.empty()) {
        SetColour(Cr, AcceptColour);
        for (double v : P.AcceptY) {
            // Rounding and adding 0.5 puts the line on a pixel centre, so it is drawn sharp
            // instead of smeared over two pixels.
            cairo_move_to(Cr, A.Left, std::round(A.Y(v)) + 0.5);
            cairo_line_to(Cr, A.Right, std::round(A.Y(v)) + 0.5);
        }
        cairo_stroke(Cr);
    }
    // Pass 0 strokes the green accept limits and pass 1 the red reject limits, one stroke per
    // colour.
    for (int kind = 0; kind < 2; ++kind) {
        SetColour(Cr, kind == 0 ? AcceptColour : RejectColour);
        for (double v : kind == 0 ? P.Accept : P.Reject) {
            cairo_move_to(Cr, std::round(A.X(v)) + 0.5, A.Top);
            cairo_line_to(Cr, std::round(A.X(v)) + 0.5, A.Bottom);
        }
        cairo_stroke(Cr);
    }
    // Axes and labels.
    cairo_set_source_rgb(Cr, 0, 0, 0);
    cairo_set_line_width(Cr, 1);
    cairo_rectangle(Cr, A.Left + 0.5, A.Top + 0.5, A.Right - A.Left - 1, A.Bottom - A.Top - 1);
    cairo_stroke(Cr);
    const double step = Step(P.XMax - P.XMin);
    // The first tick is the smallest multiple of the step at or above XMin. The 1e-9 keeps the
    // last tick when the summed steps overshoot XMax slightly.
    for (double v = std::ceil(P.XMin / step) * step; v <= P.XMax + 1e-9; v += step) {
        cairo_move_to(Cr, std::round(A.X(v)) + 0.5, A.Bottom);
        cairo_line_to(Cr, std::round(A.X(v)) + 0.5, A.Bottom + 4);
        cairo_stroke(Cr);
        char label[16];
        std::snprintf(label, sizeof label, "%g", v);
        Text(Cr, A.X(v), A.Bottom + 14, label, 9, 0.5);
    }
    const double span = P.YMax - P.YMin;
    // Five y labels at the quarters of the range.
    for (int i = 0; i <= 4; ++i) {
        const double v = P.YMin + span * i / 4;
        cairo_move_to(Cr, A.Left - 4, std::round(A.Y(v)) + 0.5);
        cairo_line_to(Cr, A.Left, std::round(A.Y(v)) + 0.5);
        cairo_stroke(Cr);
        char label[16];
        std::snprintf(label, sizeof label, "%g", v);
        Text(Cr, A.Left - 6, A.Y(v) + 3, label, 9, 1);
    }
    Text(Cr, (A.Left + A.Right) / 2, A.Bottom + 28, P.XLabel, 10, 0.5);
    // Save and restore keep the rotation used for the y label from turning everything drawn after
    // it.
    cairo_save(Cr);
    cairo_translate(Cr, X0 + 12, (A.Top + A.Bottom) / 2);
    cairo_rotate(Cr, -M_PI / 2);
    Text(Cr, 0, 0, P.YLabel, 9, 0.5);
    cairo_restore(Cr);
}

// One subject's curves of the panel's sweep, through the responses in the order of x.
void DrawCurves(cairo_t* Cr, const TArea& A, const std::vector<TResponse>& Responses, const TRgb& Colour) {
    const TPanel& P = A.P;
    // One curve, or one per series with CurvePerSeries; the list grows below when a series index
    // exceeds its size.
    std::vector<std::vector<std::pair<double, double>>> curves(P.CurvePerSeries ? 2 : 1);
    for (const TResponse& r : Responses) {
        // The Series filter applies only to single-curve panels; a panel with a curve per series
        // keeps every response.
        if (!P.CurvePerSeries && P.Series >= 0 && r.Series != P.Series) continue;
        const size_t c = P.CurvePerSeries ? size_t(r.Series) : 0;
        if (c >= curves.size()) curves.resize(c + 1);
        curves[c].push_back({r.Swept * P.KeyScale + P.XOffset, r.Value});
    }
    for (auto& points : curves) {
        // Sorting the pairs by x, then by y, makes each curve run left to right and puts responses
        // at equal x next to each other.
        std::sort(points.begin(), points.end());
        if (P.MinPerX) {
            // The worst response at each x.
            std::vector<std::pair<double, double>> worst;
            // Keeps the lowest value at each x: (10, 1) and (10, 0.5) become (10, 0.5).
            for (const auto& p : points)
                if (!worst.empty() && worst.back().first == p.first)
                    worst.back().second = std::min(worst.back().second, p.second);
                else
                    worst.push_back(p);
            points = worst;
        }
        SetColour(Cr, Colour);
        cairo_set_line_width(Cr, 1.6);
        for (size_t i = 0; i < points.size(); ++i)
            (i ? cairo_line_to : cairo_move_to)(Cr, A.X(points[i].first), A.Y(points[i].second));
        // A single point would make a path with no length, so a small circle marks it instead.
        if (points.size() == 1) cairo_arc(Cr, A.X(points[0].first), A.Y(points[0].second), 2.5, 0, 2 * M_PI);
        cairo_stroke(Cr);
    }
}

void DrawPanel(cairo_t* Cr, const TPanel& P, double X0, double Y0,
               const std::vector<TPlotSubject>& Subjects) {
    const TArea area(P, X0, Y0);
    DrawFrame(Cr, area, X0, Y0);
    // A subject's colour comes from its index, the same index the legend in Draw uses.
    for (size_t s = 0; s < Subjects.size(); ++s)
        for (const auto& sweep : Subjects[s].Sweeps)
            if (sweep.first == P.Sweep) DrawCurves(Cr, area, sweep.second, SubjectColours[s % ColourCount]);
}

void Draw(cairo_t* Cr, const std::vector<TPlotSubject>& Subjects) {
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    cairo_select_font_face(Cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(Cr, 0, 0, 0);
    Text(Cr, Margin, 20,
         "DTMF receiver tests: green lines where every signal must be read, red where none may", 12);
    for (size_t s = 0; s < Subjects.size(); ++s) {
        const double y = TitleH + LegendH * double(s) + 4;
        SetColour(Cr, SubjectColours[s % ColourCount]);
        cairo_rectangle(Cr, Margin, y, 18, 4);
        cairo_fill(Cr);
        cairo_set_source_rgb(Cr, 0, 0, 0);
        Text(Cr, Margin + 26, y + 6, Subjects[s].Name, 11);
    }
    // This top edge must match the height Write computes: the title, one legend row per subject,
    // and 8 pixels.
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
    // A ceiling division: 22 panels in 4 columns need 6 rows.
    const int rows = (int(Panels().size()) + Columns - 1) / Columns;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2 * Margin + Columns * PanelW,
                                   TitleH + LegendH * int(Subjects.size()) + 8 + rows * PanelH + Margin);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, Subjects);
    // The status is read before cairo_destroy, since the context is gone after it; FOutput.Write
    // is given the status.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    return FOutput.Write(surface, status, Error);
}
