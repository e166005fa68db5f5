#include "Files.h"

#include "AudioReader.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <thread>

namespace {

// A file's rows handed to its slot: after every chunk of input when the results go to a pipe or a
// terminal, else in blocks.
class TSlotRows : public TFileRows {
public:
    TSlotRows(TContext& C, TSlot& S, const std::string& Path)
        : TFileRows(C.Format, C.Setting.Hop, Path, C.Options.Paths.size(), C.Results.Terminal()), FC(C),
          FSlot(S) {}

    // To the results at the head of the order, else to the spool (in blocks, unless Force).
    bool Deliver(bool Force = true) override {
        if (FText.empty()) return !FC.Stop;
        {
            const std::lock_guard<std::mutex> l(FSlot.Lock);
            if (!FSlot.Head && !Force && FText.size() < SpoolBlock) return !FC.Stop;
            if (FSlot.Head) {
                if (!FC.Results.Write(FText.data(), FText.size())) FC.Stop = true;
            } else {
                std::string error;
                if (!FSlot.Spool.Write(FText.data(), FText.size(), error)) FC.SetFatal(error);
            }
        }
        FText.clear();
        return !FC.Stop;
    }
    // After a chunk of input: out at once where someone may be watching.
    bool Chunk() { return FC.Results.Live() ? Deliver(false) : !FC.Stop; }

private:
    TContext& FC;
    TSlot& FSlot;
};

// What the stream of file F makes: only what the rows, the summary and the picture read.
TStreamSetup StreamSetup(const TContext& C, size_t F, const TSlotRows& Rows, int InputRateHz) {
    const TFormat& f = C.Format;
    TStreamSetup setup;
    setup.Setting = C.Setting;
    setup.InputRateHz = InputRateHz;
    const bool plot = !C.Pictures[F].empty();
    if (f.Report == TReport::Levels && !plot) {
        setup.RuleFigures = false; // nothing reads them
    } else if (f.Report == TReport::PerWindow) {
        // The guard figures are shown at every setting but the bench's: the rule's, or the
        // receiver's where the rule uses none.
        const TDigitRule guards = C.Setting.Rule.GuardOffset > 0 ? C.Setting.Rule : ReceiverSetting().Rule;
        setup.RuleFigures = false;
        if (!f.Bench) setup.Figures = FiguresOf(guards);
    }
    setup.Tones = f.Report == TReport::Runs;
    setup.Readings = f.Report == TReport::PerWindow || Rows.Summary() || plot;
    setup.FiguresOnEveryWindow = f.Report == TReport::PerWindow;
    setup.Runs[0] = setup.Runs[1] = f.Report == TReport::Runs || plot;
    return setup;
}

enum class TPumped { Done, Failed, Stopped };
// Reads the reader to its end into the stream: Failed with Error when either fails, Stopped when the
// run is to stop.
TPumped Pump(TAudioReader& Reader, TLabStream& Stream, TSlotRows& Rows, std::string& Error) {
    // The samples come as stored where no conversion or rounding is needed, else on the 16-bit scale.
    std::vector<int16_t> shorts(Reader.Shorts() ? 4096 : 0);
    std::vector<double> scaled(Reader.Shorts() ? 0 : 4096);
    for (;;) {
        const long got = Reader.Shorts() ? Reader.Read(shorts.data(), long(shorts.size()), Error)
                                         : Reader.ReadScaled(scaled.data(), long(scaled.size()), Error);
        if (got < 0) return TPumped::Failed;
        if (got == 0) return TPumped::Done;
        const bool pushed = Reader.Shorts() ? Stream.Push(shorts.data(), size_t(got), Error)
                                            : Stream.PushScaled(scaled.data(), size_t(got), Error);
        if (!pushed) return TPumped::Failed;
        if (!Rows.Chunk()) return TPumped::Stopped;
    }
}

// Reads file F of the run as a stream into its slot.
void AnalyseFile(TContext& C, size_t F, TSlot& Slot) {
    const std::string& path = C.Options.Paths[F];
    const auto message = [&](const std::string& Text, bool Error) {
        const std::lock_guard<std::mutex> l(Slot.Lock);
        Slot.Messages.push_back(Text);
        if (Error) Slot.Status = 2;
    };
    TReadOptions read;
    read.Channel = C.Options.Channel;
    read.RateHz = C.Setting.RateHz;
    read.Convert = false; // the stream converts
    read.Raw = C.Options.Raw ? &C.Options.RawFormat : nullptr;
    TAudioReader reader;
    std::string error;
    if (!reader.Open(path, read, error)) return message(error, true);

    TSlotRows rows(C, Slot, path);
    const bool plot = !C.Pictures[F].empty();
    TLabStream stream;
    if (!stream.Open(StreamSetup(C, F, rows, reader.FileRate()), rows, error))
        return message(reader.Name() + ": " + error, true);
    rows.SetRate(stream.RateHz());
    TPlotFile picture;
    std::unique_ptr<TPlotData> plotData;
    if (plot) {
        if (!picture.Open(C.Pictures[F], error)) return message(error, true);
        plotData = std::make_unique<TPlotData>();
        rows.Plot = plotData.get();
    }
    {
        const std::lock_guard<std::mutex> l(Slot.Lock);
        Slot.Opened = true;
        if (Slot.Head) C.WriteHeader();
    }

    const TPumped pumped = Pump(reader, stream, rows, error);
    if (pumped == TPumped::Stopped) return;
    if (pumped == TPumped::Failed || !stream.Finish(error)) {
        // What was printed stays; the rest of the file is not known.
        rows.Deliver();
        return message(reader.Name() + ": " + error, true);
    }
    if (rows.Summary()) rows.WriteSummary(path, stream.Seconds(), stream.Windows());
    if (!rows.Deliver()) return;
    if (plot) {
        plotData->Finish(stream.Seconds());
        if (!picture.Write(*plotData, BaseName(path), error)) return message(error, true);
    }
    if (reader.NonFinite() > 0)
        message("warning: " + reader.Name() + ": " + std::to_string(reader.NonFinite()) +
                    (reader.NonFinite() == 1 ? " sample that is" : " samples that are") +
                    " not a number (NaN or infinite), read as 0",
                false);
    const std::string cut = reader.CutShort();
    if (!cut.empty()) message(cut, true);
}

// The worker's guard: whatever fails inside a file's run ends the whole run with one line.
void AnalyseGuarded(TContext& C, size_t F, TSlot& Slot) {
    try {
        AnalyseFile(C, F, Slot);
    } catch (const std::bad_alloc&) {
        C.SetFatal("out of memory");
    } catch (const std::exception& e) {
        C.SetFatal(e.what());
    }
    const std::lock_guard<std::mutex> l(Slot.Lock);
    Slot.Done = true;
}

// Whether the address space left holds what a run of Workers files at once may take (a worker's
// stack, stream, converter and picture: its peak is under 40 MB even with a picture and a converter
// at an extreme ratio). libsoxr and other libraries allocate as they go without checking for
// failure, so a run is started only with that room, and running short is one line.
bool RoomToRun(size_t Workers) {
    const size_t room = size_t(40) << 20;
    const size_t total = room * std::max<size_t>(1, Workers);
    void* p = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, total);
    return true;
}

} // namespace

// Runs every file: workers read them, at most Jobs at once, and this thread hands the head of the
// order over to each file in turn, writing out what its worker has spooled so far; from then on
// the worker writes its rows straight through. Returns the exit status.
int RunFiles(TContext& C) {
    const size_t files = C.Options.Paths.size();
    std::vector<std::unique_ptr<TSlot>> slots;
    for (size_t f = 0; f < files; ++f)
        slots.push_back(std::make_unique<TSlot>());
    const size_t jobs = std::min(size_t(C.Options.Jobs), files);
    if (!RoomToRun(jobs)) {
        C.SetFatal("out of memory");
        return 2;
    }
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, printed = 0;
    auto work = [&] {
        for (;;) {
            size_t f;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return C.Stop || next >= files || next < printed + jobs; });
                if (C.Stop || next >= files) return;
                f = next++;
            }
            AnalyseGuarded(C, f, *slots[f]);
            // Done was set under the slot's lock: pass through this one too, so that the printer
            // is either waiting already or has yet to look.
            { const std::lock_guard<std::mutex> l(lock); }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    if (jobs > 1) {
        try {
            for (size_t w = 0; w < jobs; ++w)
                workers.emplace_back(work);
        } catch (const std::exception& e) {
            C.SetFatal(std::string("cannot start a worker thread: ") + e.what());
        }
    }
    int status = 0;
    for (size_t f = 0; f < files && !C.Stop; ++f) {
        TSlot& s = *slots[f];
        {
            const std::lock_guard<std::mutex> l(s.Lock);
            if (s.Opened) C.WriteHeader();
            std::string error;
            if (!C.Stop && !s.Spool.CopyTo(C.Results, error)) {
                if (!error.empty()) C.SetFatal(error);
                C.Stop = true;
            }
            s.Head = true;
        }
        if (jobs <= 1) {
            {
                const std::lock_guard<std::mutex> l(lock);
                next = f + 1;
            }
            AnalyseGuarded(C, f, s);
        } else {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [&] {
                const std::lock_guard<std::mutex> sl(s.Lock);
                return s.Done || C.Stop;
            });
        }
        if (C.Stop) break;
        for (const std::string& m : s.Messages)
            ReportLine("dtmfbench-analyse: " + m);
        status = std::max(status, s.Status);
        {
            const std::lock_guard<std::mutex> l(lock);
            printed = f + 1;
        }
        changed.notify_all();
    }
    changed.notify_all();
    for (std::thread& t : workers)
        t.join();
    return status;
}
