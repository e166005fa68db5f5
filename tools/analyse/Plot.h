// The picture of a whole recording: the peak, and for each detector its eight levels as rows of
// brightness over time, with the digit runs of both detectors marked.
#pragma once

#include "Lab.h"
#include "PngOutput.h"

#include <cstdio>
#include <string>
#include <vector>

// The layout, in pixels. Time runs across the data area from Left: 8 pixels per window, but
// the area is kept between MinWidth and MaxWidth wide.
namespace plot {
constexpr int Left = 90, Right = 20;
constexpr int BufferWidth = 8, MinWidth = 480, MaxWidth = 1600;
constexpr int PeakTop = 22, PeakHeight = 40;
constexpr int RowHeight = 12;
// Per detector (0 = SinSos, 1 = Goertzel): the top of its rows, 1633 Hz first, 697 Hz last.
constexpr int RowsTop[2] = {80, 212};
constexpr int StripGap = 2, StripHeight = 14; // the digit runs, under each detector's rows
constexpr int AxisTop = RowsTop[1] + 8 * RowHeight + StripGap + StripHeight + 4;
constexpr int Height = AxisTop + 30;
inline int DataWidth(long Buffers) {
    const long w = Buffers * BufferWidth;
    return int(w < MinWidth ? MinWidth : w > MaxWidth ? MaxWidth : w);
}
inline int Width(long Buffers) {
    return Left + DataWidth(Buffers) + Right;
}
} // namespace plot

// What a picture needs of a recording, gathered window by window as the stream makes them: for
// each window its peak, its sixteen levels and, per detector, whether it reads a digit and whether
// the other detector reads another there; and the runs long enough to be labelled. Up to
// KeptWindows windows are kept each as it is, so that the picture is that of every window; past
// that, neighbours are merged in pairs (the largest values, either's marks), as often as needed, so
// that a recording of any length takes the same room. A pixel then covers at least 20 merged cells,
// and its edges may take in part of a neighbour's cell.
class TPlotData {
public:
    static constexpr size_t KeptWindows = 1 << 15;
    // The room for every cell is taken, and touched, at once (2.4 MB), so that the picture's memory
    // does not grow.
    TPlotData() {
        FCells.resize(KeptWindows);
        FCells.clear();
    }

    // Readings: both detectors' readings of W, [0] SinSos's.
    void Add(const TWindowLevels& W, const TDigitReading* Readings);
    void AddRun(const TDigitRun& R);
    void Finish(double Seconds) { FSeconds = Seconds; }

    struct TCell {
        int32_t Peak;
        int32_t Levels[2][DtmfFreqCount]; // [detector][frequency]
        bool Digit[2], Differs[2];
    };
    long Windows() const { return FWindows; }
    long Span() const { return FSpan; } // windows in each cell
    const std::vector<TCell>& Cells() const { return FCells; }
    const std::vector<TDigitRun>& Runs() const { return FRuns; }
    double Seconds() const { return FSeconds; }

private:
    void Merge();
    long FWindows = 0, FSpan = 1;
    std::vector<TCell> FCells;
    std::vector<TDigitRun> FRuns;
    double FSeconds = 0;
};

class TPlotFile {
public:
    // Opens Path for writing, so that a path that cannot be written fails before any output.
    bool Open(const std::string& Path, std::string& Error);
    // Draws the picture of Data, titled Title, and writes it as PNG. Files read at once draw in turn:
    // cairo's font caches, which the writer hands back, are shared by the whole process.
    bool Write(const TPlotData& Data, const std::string& Title, std::string& Error);

private:
    TPngOutput FOutput; // removes a picture that was opened but never completely written
};
