#include "TalkOff.h"

#include "AudioReader.h"
#include "Decoder.h"
#include "Runner.h"
#include "Signals.h"

#include <cstdlib>
#include <unistd.h>

namespace {

bool ReadAt8k(const std::string& Path, std::vector<int16_t>& Samples, std::string& Error) {
    TAudioReader reader;
    if (!reader.Open(Path, 1, Error, SignalRateHz)) return false;
    int16_t chunk[4096];
    for (;;) {
        const long n = reader.Read(chunk, long(sizeof chunk / sizeof chunk[0]), Error);
        if (n < 0) return false;
        if (n == 0) return true;
        Samples.insert(Samples.end(), chunk, chunk + n);
    }
}

// Ordinary talk, with numbers in it, as a caller might say it.
const struct {
    const char* Voice;
    const char* Text;
} Speech[] = {
    {"en", "Hello, this is the front desk. Your table for four is ready at half past seven, and the car "
           "will wait outside. Call us back on extension twelve if anything changes."},
    {"en-us+f3", "Good morning everybody. Today we look at the budget for the third quarter, then the "
                 "schedule for the new building, and we finish with questions from the floor."},
    {"de", "Guten Tag, hier spricht die Zentrale. Der Zug nach Hamburg fährt heute von Gleis neun, mit "
           "etwa zwanzig Minuten Verspätung. Wir bitten um Ihr Verständnis."},
    {"fr-fr", "Bonjour, vous êtes bien chez nous. Laissez un message après le signal, avec votre nom et "
              "votre numéro, et nous vous rappellerons dès que possible."},
    {"es", "Buenas tardes. El vuelo a Madrid sale a las seis y cuarto por la puerta catorce. Los "
           "pasajeros con niños pueden embarcar primero."},
    {"it", "Ciao, sono io. Ti chiamo per la cena di sabato: siamo in otto, e porto il dolce. Fammi "
           "sapere se vieni anche tu con tua sorella."},
    {"nl", "Goedemiddag, u spreekt met de bibliotheek. Het boek dat u had besteld ligt klaar bij de "
           "balie, tot en met vrijdag de zeventiende."},
    {"ru", "Здравствуйте. Ваш заказ номер сорок два готов, его можно забрать с девяти утра до шести "
           "вечера в любой день, кроме воскресенья."},
};
constexpr int Speeds[] = {130, 175, 230}; // words per minute
constexpr int Pitches[] = {35, 50, 70};

} // namespace

bool TalkOffFromFiles(const std::vector<std::string>& Files, std::vector<TCase>& Cases, std::string& Error) {
    for (size_t i = 0; i < Files.size(); ++i) {
        TCase c;
        c.Name = "talk-off-" + std::to_string(i + 1);
        if (!ReadAt8k(Files[i], c.Samples, Error)) {
            Error = "--talk-off: " + Error;
            return false;
        }
        Cases.push_back(std::move(c));
    }
    return true;
}

std::vector<TCase> TalkOffSpeech(bool Short, std::string& Why) {
    std::vector<TCase> cases;
    char dir[] = "/tmp/dtmfbench-conform-speech-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        Why = "no folder for the speech files";
        return cases;
    }
    const std::string path = std::string(dir) + "/speech.wav";
    int n = 0;
    for (const auto& s : Speech) {
        for (size_t k = 0; k < 3; ++k) {
            if (Short && n >= 2) break;
            const int speed = Speeds[k], pitch = Pitches[(k + size_t(n)) % 3];
            const TProgramRun run = RunProgram({"espeak-ng", "-v", s.Voice, "-s", std::to_string(speed), "-p",
                                                std::to_string(pitch), "-w", path, s.Text},
                                               60);
            std::string error;
            TCase c;
            c.Name = "talk-off-" + std::string(s.Voice) + "-" + std::to_string(speed);
            if (!run.Started || run.TimedOut || run.ExitStatus != 0 || !ReadAt8k(path, c.Samples, error)) {
                Why = run.Started ? "espeak-ng failed: " + (run.ErrTail.empty() ? error : run.ErrTail)
                                  : "espeak-ng is not installed and no --talk-off FILE was given";
                unlink(path.c_str());
                rmdir(dir);
                return {};
            }
            unlink(path.c_str());
            cases.push_back(std::move(c));
            ++n;
        }
    }
    rmdir(dir);
    return cases;
}
