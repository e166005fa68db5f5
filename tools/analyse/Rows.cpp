/*
 * Turns each window's levels and readings, and each digit run, into CSV or JSON Lines text
 * gathered in FText, with fields in the same order as the columns Header builds. TRow writes one
 * line field by field, and Key adds the separator and, in JSON, the name. TFileRows hands every
 * window and run to the plot first, counts the detectors' agreement for the terminal summary, and
 * calls Deliver once SpoolBlock bytes have gathered. WriteSummary appends the summary after the
 * runs.
 */
#include "Rows.h"

#include "CommandLine.h"
#include "Output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The level of a tone of amplitude A in dBm0: 0 dBm0 is a sine 3.14 dB below full scale (32768).
double Dbm0(double A) {
    // Amplitudes below 1 are raised to 1 so the logarithm stays finite: silence reads
    // 20*log10(1/32768)+3.14, about -87.17 dBm0, and full scale 32768 reads +3.14.
    return 20 * std::log10(std::max(A, 1.0) / 32768.0) + 3.14;
}

// A half window's magnitude over the whole window's, in dB (0 where there are none).
double HalfDb(double Half, double Whole) {
    // Example: a half magnitude of 0.5 against a whole of 1 gives about -6.02 dB.
    return Half > 0 && Whole > 0 ? 20 * std::log10(Half / Whole) : 0;
}

// Indexed [detector][frequency], 697 Hz first; this sets the column order both in Header and in
// the levels rows.
const char* const LevelNames[2][DtmfFreqCount] = {
    {"sinsos_697", "sinsos_770", "sinsos_852", "sinsos_941", "sinsos_1209", "sinsos_1336", "sinsos_1477",
     "sinsos_1633"},
    {"goertzel_697", "goertzel_770", "goertzel_852", "goertzel_941", "goertzel_1209", "goertzel_1336",
     "goertzel_1477", "goertzel_1633"}};

} // namespace

TFormat MakeFormat(const TOptions& O, const TLabSetting& Setting) {
    const bool bench = IsBenchWindowing(Setting);
    // The fields follow TFormat's order. The bench's setting names its units buffers and prints
    // times to 4 decimals; other settings name them windows and print 6 decimals.
    return {O.Report,
            bench,
            O.Json,
            O.PlotPath != nullptr,
            bench ? "buffer" : "window",
            bench ? 4 : 6,
            bench ? "first_buffer" : "first_window",
            bench ? "buffers" : "windows"};
}

std::string Header(const TFormat& F, bool FileColumn) {
    std::string h = FileColumn ? "file," : "";
    // Each branch must list its columns in the order Window or Run writes the fields, since CSV
    // rows carry no names.
    if (F.Report == TReport::Levels) {
        h += F.Bench ? "buffer,peak" : "window,start_s,peak";
        for (const auto& names : LevelNames)
            for (const char* n : names)
                h += std::string(",") + n;
    } else if (F.Report == TReport::PerWindow) {
        // The bench's columns stay as they were; other settings also show the power share and the
        // guard figures.
        h += std::string(F.Unit) +
             ",start_s,detector,low_hz,high_hz,digit,low_margin_db,high_margin_db,"
             "twist_db,share," +
             (F.Bench
                  ? ""
                  : "power_share,low_guard_db,high_guard_db,tone_energy_share,low_near_share,high_near_share,"
                    "notched_share,floor_share,low_first_half_db,low_second_half_db,high_first_half_db,"
                    "high_second_half_db,low_offset_hz,high_offset_hz,") +
             "is_digit";
    } else {
        // The runs report, the case left when the report is neither levels nor per-window.
        h += std::string("detector,digit,start_s,end_s,duration_s,") + F.First + "," + F.Count +
             ",low_hz,high_hz,low_dbm0,high_dbm0,twist_db";
    }
    return h + "\n";
}

void TRow::Int(const char* Name, long V) {
    Key(Name);
    AppendInt(FOut, V);
}

void TRow::Fixed(const char* Name, double V, int Decimals) {
    Key(Name);
    AppendFixed(FOut, V, Decimals);
}

void TRow::FixedOrNone(const char* Name, double V, int Decimals) {
    // A non-finite value still writes its key, so the CSV columns stay aligned: an empty field in
    // CSV, null in JSON.
    if (std::isfinite(V)) return Fixed(Name, V, Decimals);
    Key(Name);
    if (FJson) FOut += "null";
}

void TRow::Text(const char* Name, const char* V) {
    Key(Name);
    if (FJson) FOut += '"';
    FOut += V;
    if (FJson) FOut += '"';
}

void TRow::Key(const char* Name) {
    // Every field but the first is preceded by a comma, in CSV and JSON alike; CSV writes no name.
    if (!FFirst) FOut += ',';
    FFirst = false;
    if (!FJson) return;
    FOut += '"';
    FOut += Name;
    FOut += "\":";
}

std::string TDigitList::Text() const {
    // Past MaxShown, Digits holds only the first MaxShown and the rest is counted, e.g. 70000 runs
    // show 65536 digits, then "... (4464 more)".
    if (Runs == 0) return "none";
    return Runs > long(Digits.size())
               ? Digits + "... (" + std::to_string(Runs - long(Digits.size())) + " more)"
               : Digits;
}

TFileRows::TFileRows(const TFormat& Format, int32_t Hop, const std::string& Path, size_t Files, bool Terminal)
    : FFormat(Format), FHop(Hop) {
    // The file field is written only when more than one file is analysed, already quoted for its
    // format.
    if (Files > 1) FFile = FFormat.Json ? JsonString(Path) : CsvField(Path);
    // The summary is kept only for the CSV runs report going to a terminal.
    FSummary = !FFormat.Json && FFormat.Report == TReport::Runs && Terminal;
    // Room for two blocks of SpoolBlock bytes.
    FText.reserve(1 << 17);
}

void TFileRows::Window(long Index, const TWindowLevels& W, const TDigitReading* Readings) {
    // The plot sees every window, whether or not rows are written for it.
    if (Plot != nullptr) Plot->Add(W, Readings);
    const TFormat& f = FFormat;
    if (FSummary) {
        const TDigitReading &a = Readings[0], &b = Readings[1];
        // FEither counts windows where either detector reads a digit, and FBoth those where both
        // read the same one; the summary prints FBoth of FEither.
        if (a.IsDigit || b.IsDigit) ++FEither;
        if (a.IsDigit && b.IsDigit && a.Digit == b.Digit) ++FBoth;
    }
    // When a plot is requested, the levels report writes no rows (Rows() is false).
    if (f.Report == TReport::Levels && f.Rows()) {
        TRow row(FText, f.Json, FFile);
        row.Int(f.Unit, Index);
        if (!f.Bench) row.Fixed("start_s", Start(Index), f.TimeDecimals);
        row.Int("peak", W.Levels.Peak);
        for (int d = 0; d < 2; ++d) {
            const int32_t* levels = DetectorLevels(W.Levels, TDetector(d));
            for (int k = 0; k < DtmfFreqCount; ++k)
                row.Int(LevelNames[d][k], levels[k]);
        }
        row.End();
    } else if (f.Report == TReport::PerWindow) {
        // One row per detector, SinSos first, so each window gives two lines.
        for (int d = 0; d < 2; ++d) {
            const TDigitReading& r = Readings[d];
            TRow row(FText, f.Json, FFile);
            row.Int(f.Unit, Index);
            row.Fixed("start_s", Start(Index), f.TimeDecimals);
            row.Text("detector", DetectorName(TDetector(d)));
            row.Int("low_hz", long(DtmfFreqs[r.Low]));
            row.Int("high_hz", long(DtmfFreqs[r.High]));
            row.Char("digit", r.Digit);
            row.Fixed("low_margin_db", r.LowMarginDb, 2);
            row.Fixed("high_margin_db", r.HighMarginDb, 2);
            row.Fixed("twist_db", r.TwistDb, 2);
            row.Fixed("share", r.Share, 3);
            if (!f.Bench) {
                row.Fixed("power_share", r.PowerShare, 3);
                row.Fixed("low_guard_db", r.LowGuardDb, 2);
                row.Fixed("high_guard_db", r.HighGuardDb, 2);
                row.Fixed("tone_energy_share", r.ToneEnergyShare, 3);
                row.Fixed("low_near_share", r.LowNearShare, 3);
                row.Fixed("high_near_share", r.HighNearShare, 3);
                row.Fixed("notched_share", r.NotchedShare, 3);
                row.Fixed("floor_share", r.FloorShare, 3);
                // Each half of the block against the whole, so that a tone that fills only part of
                // the window shows.
                row.Fixed("low_first_half_db", HalfDb(r.LowFirstHalf, r.LowTone), 2);
                row.Fixed("low_second_half_db", HalfDb(r.LowSecondHalf, r.LowTone), 2);
                row.Fixed("high_first_half_db", HalfDb(r.HighFirstHalf, r.HighTone), 2);
                row.Fixed("high_second_half_db", HalfDb(r.HighSecondHalf, r.HighTone), 2);
                // Each tone's frequency as its phase turns from window to window, which a run reads.
                row.FixedOrNone("low_offset_hz", r.LowOffsetHz, 2);
                row.FixedOrNone("high_offset_hz", r.HighOffsetHz, 2);
            }
            row.Int("is_digit", r.IsDigit ? 1 : 0);
            row.End();
        }
    }
    // Deliver(false) hands text on only in whole blocks; at this point FText ends with a complete
    // line.
    if (FText.size() >= SpoolBlock) Deliver(false);
}

void TFileRows::Run(const TDigitRun& R) {
    if (Plot != nullptr) Plot->AddRun(R);
    // The plot gets every run, but rows and the summary's digits come only with the runs report.
    if (FFormat.Report != TReport::Runs) return;
    FDigits[int(R.Detector)].Add(R.Digit);
    const TFormat& f = FFormat;
    TRow row(FText, f.Json, FFile);
    row.Text("detector", DetectorName(R.Detector));
    row.Char("digit", R.Digit);
    row.Fixed("start_s", R.StartS, f.TimeDecimals);
    row.Fixed("end_s", R.EndS, f.TimeDecimals);
    row.Fixed("duration_s", R.EndS - R.StartS, f.TimeDecimals);
    row.Int(f.First, R.FirstWindow);
    row.Int(f.Count, R.Windows);
    // The key's two frequencies, and each tone's level over the run.
    const char* keys = DtmfKeyString.Text;
    // The digit's index k in the key string picks its tones: k/4 selects the low frequency and 4 +
    // k%4 the high one, e.g. k = 6 gives DtmfFreqs[1] and DtmfFreqs[6].
    const long k = long(std::strchr(keys, R.Digit) - keys);
    const double low = Dbm0(R.LowAmplitude), high = Dbm0(R.HighAmplitude);
    row.Int("low_hz", long(DtmfFreqs[k / 4]));
    row.Int("high_hz", long(DtmfFreqs[4 + k % 4]));
    row.Fixed("low_dbm0", low, 2);
    row.Fixed("high_dbm0", high, 2);
    // Equal levels are a twist of 0.00, whichever way the last bit fell.
    const double twist = high - low;
    // A magnitude below 0.005 would print as 0.00 or -0.00; forcing 0.0 drops the minus sign.
    row.Fixed("twist_db", std::fabs(twist) < 0.005 ? 0.0 : twist, 2);
    row.End();
}

void TFileRows::WriteSummary(const std::string& Path, double Seconds, long Windows) {
    char line[256];
    // With several files, the path (control characters escaped) heads each file's summary.
    if (!FFile.empty()) FText += "\n" + EscapeControls(Path) + ":";
    // The line reads like "12.3 s, 1500 windows", with the format's unit.
    std::snprintf(line, sizeof line, "\n%.1f s, %ld %ss\n", Seconds, Windows, FFormat.Unit);
    FText += line;
    FText += "sinsos:   " + std::to_string(FDigits[0].Runs) + " runs: " + FDigits[0].Text() + "\n";
    FText += "goertzel: " + std::to_string(FDigits[1].Runs) + " runs: " + FDigits[1].Text() + "\n";
    std::snprintf(line, sizeof line,
                  "the detectors agree on %ld of the %ld %ss that either reads as a digit\n", FBoth, FEither,
                  FFormat.Unit);
    FText += line;
}
