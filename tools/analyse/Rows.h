// What the analyser prints: the header and the rows of one file (levels per window, digit runs, or
// each window's reading), as CSV or JSON Lines, and the summary for a person at a terminal.
#pragma once

#include "Options.h"
#include "Plot.h"
#include "Stream.h"

#include <string>

// How the rows look: the bench's own names and times at its setting, windows elsewhere.
struct TFormat {
    TReport Report;
    bool Bench, Json, Plot;
    const char* Unit;  // "buffer" or "window"
    int TimeDecimals;  // of a time in seconds
    const char* First; // "first_buffer" or "first_window"
    const char* Count; // "buffers" or "windows"
    bool Rows() const { return !(Report == TReport::Levels && Plot); }
};
TFormat MakeFormat(const TOptions& O, const TLabSetting& Setting);

// The header line of the CSV rows, with a file column first when FileColumn.
std::string Header(const TFormat& F, bool FileColumn);

// One row as CSV (the values, the names being the header's) or as a JSON object (each value behind
// its name). File is the row's file field as it is written, or empty.
class TRow {
public:
    TRow(std::string& Out, bool Json, const std::string& File) : FOut(Out), FJson(Json) {
        if (FJson) FOut += '{';
        if (!File.empty()) {
            Key("file");
            FOut += File;
        }
    }
    void Int(const char* Name, long V);
    void Fixed(const char* Name, double V, int Decimals);
    // The same, or an empty field (null in JSON) where V is not a number.
    void FixedOrNone(const char* Name, double V, int Decimals);
    void Text(const char* Name, const char* V);
    void Char(const char* Name, char C) {
        const char text[2] = {C, '\0'};
        // Digits and detector names need no escaping in either form.
        Text(Name, text);
    }
    void End() { FOut += FJson ? "}\n" : "\n"; }

private:
    void Key(const char* Name);
    std::string& FOut;
    bool FJson, FFirst = true;
};

// The digits in the order read, for the summary; a recording may hold any number of them, and the
// summary shows the first MaxShown.
struct TDigitList {
    static constexpr size_t MaxShown = 1 << 16;
    std::string Digits;
    long Runs = 0;
    void Add(char D) {
        if (Digits.size() < MaxShown) Digits += D;
        ++Runs;
    }
    std::string Text() const;
};

// The rows of one file, made as the stream hands on windows and runs and gathered into whole lines;
// where they go is the run's business (Deliver), called once SpoolBlock bytes have gathered.
class TFileRows : public TStreamSink {
public:
    static constexpr size_t SpoolBlock = 1 << 16;

    // Path is the file's as given (a file column when Files > 1); Hop the setting's; Terminal
    // whether the results go to one (the summary).
    TFileRows(const TFormat& Format, int32_t Hop, const std::string& Path, size_t Files, bool Terminal);
    bool Summary() const { return FSummary; }
    TPlotData* Plot = nullptr;

    void Window(long Index, const TWindowLevels& W, const TDigitReading* Readings) override;
    void Run(const TDigitRun& R) override;
    // For a person at a terminal: the digits in order, and whether the detectors agree on them.
    void WriteSummary(const std::string& Path, double Seconds, long Windows);

    // Hands the whole lines made so far on (in blocks, unless Force), clearing Text; false once the
    // run is to stop.
    virtual bool Deliver(bool Force = true) = 0;
    void SetRate(double RateHz) { FRateHz = RateHz; }

protected:
    std::string FText;

private:
    double Start(long W) const { return TLabStream::StartS(W, FHop, FRateHz); }

    const TFormat& FFormat;
    int32_t FHop;
    std::string FFile;
    bool FSummary = false;
    double FRateHz = 0;
    TDigitList FDigits[2];
    long FBoth = 0, FEither = 0;
};
