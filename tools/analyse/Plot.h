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
// Per detector (0 = correlation, 1 = Goertzel-style): the top of its rows, 1633 Hz first, 697 Hz last.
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

class TPlotFile {
public:
    // Opens Path for writing, so that a path that cannot be written fails before any output.
    bool Open(const std::string& Path, std::string& Error);
    // Draws the picture of Series with its digit runs by Rule, titled Title, and writes it as PNG.
    bool Write(const TWindowSeries& Series, const TDigitRule& Rule, const std::string& Title,
               std::string& Error);

private:
    TPngOutput FOutput; // removes a picture that was opened but never completely written
};
