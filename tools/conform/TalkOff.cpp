/*
 * Supplies the talk-off audio, either from the user's files or as speech made by espeak-ng or
 * festival's text2wave from a fixed table of clips. Each clip names its engine, voice, text and
 * speed. TSpeechMaker runs the engine into a temporary folder and reads the resulting WAV at
 * SignalRateHz. It keeps the raw samples in a cache folder, under a name hashed from the engine's
 * version, the clip's settings and the text, so a repeat run loads them instead of running the
 * engine. Temporary files are registered while they exist and unregistered once they are removed.
 * TalkOffSpeech runs the full or short clip list and keeps the clips that succeed.
 */
#include "TalkOff.h"

#include "AudioReader.h"
#include "Decoder.h"
#include "OutputFile.h"
#include "Signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ReadAt8k(const std::string& Path, std::vector<int16_t>& Samples, std::string& Error) {
    TAudioReader reader;
    // The audio is opened as one channel at SignalRateHz.
    if (!reader.Open(Path, 1, Error, SignalRateHz)) return false;
    int16_t chunk[4096];
    for (;;) {
        // Read returns a negative count on error and 0 at the end of the audio. Samples are
        // appended, so on error Samples may already hold part of the audio.
        const long n = reader.Read(chunk, long(sizeof chunk / sizeof chunk[0]), Error);
        if (n < 0) return false;
        if (n == 0) return true;
        Samples.insert(Samples.end(), chunk, chunk + n);
    }
}

// Ordinary talk, with numbers in it, as callers say it: a few paragraphs a language.
struct TText {
    const char* Language;
    const char* Text;
};
// Looked up by language and by position within that language: English has two texts (0 and 1), and
// every other language has one.
const TText Texts[] = {
    {"en", "Hello, this is the front desk. Your table for four is ready at half past seven, and the car will "
           "wait outside. Call us back on extension twelve if anything changes. We also have a message for "
           "you from Mister Harris: the meeting on Thursday moves to the second floor, room two hundred and "
           "six, and he asks you to bring the drawings and the price list. Breakfast is served from six "
           "thirty until ten in the garden room. If you need a taxi to the airport tomorrow morning, tell us "
           "tonight, since there are only three cars on Sundays. Thank you, and have a lovely evening."},
    {"en",
     "Good morning everybody. Today we look at the budget for the third quarter, then the schedule for the "
     "new building, and we finish with questions from the floor. Sales grew by eight percent, mostly in "
     "the north, while costs went up by two. The builders say the roof will be done by the end of "
     "October, weather permitting, and the lifts in November. Please send your comments to Linda before "
     "Friday, and keep in mind that the car park on the east side closes next week for painting. Any "
     "questions so far? Yes, at the back, please speak up so that everyone on the phone can hear you."},
    {"de",
     "Guten Tag, hier spricht die Zentrale. Der Zug nach Hamburg fährt heute von Gleis neun, mit etwa "
     "zwanzig Minuten Verspätung. Wir bitten um Ihr Verständnis. Reisende nach Bremen und Oldenburg "
     "steigen bitte in Hannover um, dort wartet der Anschlusszug auf Gleis vier. Der Speisewagen befindet "
     "sich in der Mitte des Zuges, zwischen den Wagen sieben und acht. Wegen Bauarbeiten hält der Zug "
     "heute nicht in Celle. Für Fragen zu Ihrer Fahrkarte wenden Sie sich bitte an das Personal im Zug. "
     "Wir wünschen Ihnen eine angenehme Reise und danken Ihnen für Ihre Geduld."},
    {"fr",
     "Bonjour, vous êtes bien chez nous. Laissez un message après le signal, avec votre nom et votre numéro, "
     "et nous vous rappellerons dès que possible. Nos bureaux sont ouverts du lundi au vendredi, de neuf "
     "heures à midi et de quatorze heures à dix-huit heures. Pour une livraison, merci de préciser "
     "l'adresse exacte, l'étage et le code de la porte. En cas d'urgence, appelez le numéro de garde, qui "
     "figure sur votre contrat, à la page trois. Nous vous remercions de votre confiance et vous "
     "souhaitons une excellente journée."},
    {"es",
     "Buenas tardes. El vuelo a Madrid sale a las seis y cuarto por la puerta catorce. Los pasajeros con "
     "niños pueden embarcar primero. Les recordamos que el equipaje de mano no puede pesar más de diez "
     "kilos, y que los líquidos deben ir en una bolsa transparente. El vuelo a Sevilla de las siete y "
     "media lleva un retraso de cuarenta minutos por la niebla. Los pasajeros que continúan hacia Lisboa "
     "deben pasar por el control de la terminal dos. Gracias por volar con nosotros, y feliz viaje."},
    {"it",
     "Ciao, sono io. Ti chiamo per la cena di sabato: siamo in otto, e porto il dolce. Fammi sapere se vieni "
     "anche tu con tua sorella. Ci vediamo alle otto davanti al ristorante, quello vicino alla piazza, con "
     "le tende rosse. Se piove, prendiamo la macchina di Marco, che ha sette posti. Ah, e domenica mattina "
     "c'è il mercato: se vuoi, andiamo insieme a comprare la frutta e il formaggio per la settimana. "
     "Richiamami stasera dopo le nove, prima sono in ufficio. Un abbraccio a tutti."},
    {"nl",
     "Goedemiddag, u spreekt met de bibliotheek. Het boek dat u had besteld ligt klaar bij de balie, tot en "
     "met vrijdag de zeventiende. Let op: op maandag zijn wij gesloten, en op zaterdag tot twaalf uur "
     "open. U kunt het boek ook laten ophalen door iemand anders, als die uw pas meeneemt. De boete voor "
     "te laat inleveren is twintig cent per dag. Wilt u de leentermijn verlengen, dan kan dat op de "
     "website of telefonisch, op werkdagen tussen negen en vijf. Tot ziens."},
    {"ru",
     "Здравствуйте. Ваш заказ номер сорок два готов, его можно забрать с девяти утра до шести вечера в любой "
     "день, кроме воскресенья. Пожалуйста, возьмите с собой паспорт и квитанцию. Если вы не можете прийти "
     "сами, заказ может получить другой человек по доверенности. Хранение бесплатно в течение двух недель, "
     "после этого заказ вернётся на склад. Наш магазин находится на втором этаже, рядом с аптекой. "
     "Спасибо, что выбрали нас, и хорошего вам дня."},
    {"cs",
     "Dobrý den, tady je recepce hotelu. Váš stůl pro čtyři je připraven na půl osmé a taxi bude čekat před "
     "vchodem. Snídaně se podává od sedmi do deseti hodin v jídelně v přízemí. Pokud budete chtít ráno "
     "odvézt na letiště, dejte nám prosím vědět do devíti večer. V pokoji najdete mapu města a seznam "
     "restaurací v okolí. Přejeme vám příjemný pobyt a děkujeme, že jste si vybrali náš hotel."},
    {"fi",
     "Hyvää päivää, täällä on hotellin vastaanotto. Pöytänne neljälle hengelle on valmis puoli kahdeksalta, "
     "ja taksi odottaa ulkona. Aamiainen tarjoillaan seitsemästä kymmeneen alakerran ravintolassa. Jos "
     "tarvitsette kyydin lentokentälle huomenna aamulla, kertokaa siitä meille tänä iltana. Huoneessa on "
     "kaupungin kartta ja lista lähimmistä ravintoloista. Toivotamme teille miellyttävää oleskelua."},
};

const char* TextOf(const char* Language, int Which) {
    int n = 0;
    // n counts only the entries in Language and is compared before it is incremented, so
    // TextOf("en", 1) returns the second English text.
    for (const TText& t : Texts)
        if (std::strcmp(t.Language, Language) == 0 && n++ == Which) return t.Text;
    // nullptr when the language has fewer texts than Which. Make uses the result as a string, so
    // every clip's Language and Text must name an existing entry.
    return nullptr;
}

// One clip: which engine, voice and text, at which speed.
struct TClip {
    // Chooses between festival's text2wave and espeak-ng. It also decides which meaning Speed has
    // and whether Pitch and Encoding are used.
    bool Festival;
    const char* Voice;    // espeak-ng's -v, or festival's voice name
    const char* Language; // of the text
    int Text;             // which of the language's texts
    int Speed;            // espeak-ng: words a minute; festival: duration stretch in percent
    int Pitch;            // espeak-ng only
    const char* Encoding; // festival: the text's encoding for the voice (null: UTF-8 as it is)
};

// There are 42 clips: indices 0 to 17 are espeak-ng, 18 to 31 festival, 32 to 37 espeak-ng and 38
// to 41 festival. ShortClips picks indices 0 and 4 from espeak-ng and 18 and 19 from festival.
const TClip Clips[] = {
    {false, "en", "en", 0, 175, 50, nullptr},
    {false, "en-us+f3", "en", 1, 130, 70, nullptr},
    {false, "en", "en", 1, 230, 35, nullptr},
    {false, "en-us+f3", "en", 0, 175, 50, nullptr},
    {false, "de", "de", 0, 130, 35, nullptr},
    {false, "de", "de", 0, 230, 70, nullptr},
    {false, "fr-fr", "fr", 0, 175, 50, nullptr},
    {false, "fr-fr", "fr", 0, 130, 70, nullptr},
    {false, "es", "es", 0, 230, 50, nullptr},
    {false, "es", "es", 0, 130, 35, nullptr},
    {false, "it", "it", 0, 175, 70, nullptr},
    {false, "it", "it", 0, 230, 35, nullptr},
    {false, "nl", "nl", 0, 130, 50, nullptr},
    {false, "nl", "nl", 0, 230, 70, nullptr},
    {false, "ru", "ru", 0, 175, 35, nullptr},
    {false, "ru", "ru", 0, 130, 50, nullptr},
    {false, "cs", "cs", 0, 175, 50, nullptr},
    {false, "fi", "fi", 0, 175, 70, nullptr},
    {true, "kal_diphone", "en", 0, 100, 0, nullptr},
    {true, "lp_diphone", "it", 0, 100, 0, "ISO-8859-1"},
    {true, "kal_diphone", "en", 1, 125, 0, nullptr},
    {true, "ked_diphone", "en", 0, 85, 0, nullptr},
    {true, "ked_diphone", "en", 1, 110, 0, nullptr},
    {true, "cmu_us_slt_arctic_hts", "en", 0, 90, 0, nullptr},
    {true, "cmu_us_slt_arctic_hts", "en", 1, 120, 0, nullptr},
    {true, "pc_diphone", "it", 0, 120, 0, "ISO-8859-1"},
    {true, "czech_dita", "cs", 0, 100, 0, "ISO-8859-2"},
    {true, "czech_dita", "cs", 0, 130, 0, "ISO-8859-2"},
    {true, "suo_fi_lj_diphone", "fi", 0, 90, 0, "ISO-8859-1"},
    {true, "suo_fi_lj_diphone", "fi", 0, 125, 0, "ISO-8859-1"},
    {true, "msu_ru_nsh_clunits", "ru", 0, 100, 0, nullptr},
    {true, "msu_ru_nsh_clunits", "ru", 0, 130, 0, nullptr},
    // More of both, so that the whole lasts over 20 minutes.
    {false, "en-gb-x-rp", "en", 0, 150, 60, nullptr},
    {false, "en-us", "en", 1, 200, 40, nullptr},
    {false, "cs", "cs", 0, 130, 35, nullptr},
    {false, "fi", "fi", 0, 130, 50, nullptr},
    {false, "ru", "ru", 0, 230, 70, nullptr},
    {false, "de+f2", "de", 0, 175, 60, nullptr},
    {true, "kal_diphone", "en", 1, 90, 0, nullptr},
    {true, "lp_diphone", "it", 0, 130, 0, "ISO-8859-1"},
    {true, "pc_diphone", "it", 0, 90, 0, "ISO-8859-1"},
    {true, "msu_ru_nsh_clunits", "ru", 0, 85, 0, nullptr},
};
// The short plan's clips: two of each engine.
constexpr size_t ShortClips[] = {0, 4, 18, 19};

// FNV-1a over everything that made a clip, so that a change to any of it makes a new clip.
uint64_t Hash(const std::string& S) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Each byte is XORed in and then multiplied by the FNV prime. Because the key includes the
    // engine's version, a new engine version gives new file names and leaves older cache files
    // unused.
    for (unsigned char c : S)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

bool Convert(const std::string& Text, const char* Encoding, std::string& Out) {
    // With no encoding, the text is copied unchanged.
    if (Encoding == nullptr) return Out = Text, true;
    // "//TRANSLIT" asks iconv to approximate characters the target encoding lacks instead of
    // stopping at them.
    iconv_t cd = iconv_open((std::string(Encoding) + "//TRANSLIT").c_str(), "UTF-8");
    if (cd == iconv_t(-1)) return false;
    std::string in = Text;
    // A single iconv call converts into a buffer of twice the input plus 16 bytes, so a 100-byte
    // text gets 216 bytes. The copy in gives iconv the non-const source pointer it needs.
    Out.assign(in.size() * 2 + 16, '\0');
    char* src = &in[0];
    char* dst = &Out[0];
    size_t left = in.size(), room = Out.size();
    const bool ok = iconv(cd, &src, &left, &dst, &room) != size_t(-1);
    iconv_close(cd);
    // The output is cut to the bytes written. On failure the partial output stays, but false is
    // returned.
    Out.resize(Out.size() - room);
    return ok;
}

// Native-order 16-bit samples with no header, which is exactly the layout LoadRaw reads back.
// Whether the file is kept depends on Commit, and the error text is dropped.
bool SaveRaw(const std::string& Path, const std::vector<int16_t>& X) {
    TOutputFile out;
    std::string error;
    if (!out.Open(Path, error)) return false;
    std::fwrite(X.data(), sizeof X[0], X.size(), out.File());
    return out.Commit(error);
}

bool LoadRaw(const std::string& Path, std::vector<int16_t>& X) {
    std::FILE* f = std::fopen(Path.c_str(), "rb");
    if (f == nullptr) return false;
    int16_t chunk[4096];
    size_t n = 0;
    // Samples are appended in chunks, and a trailing odd byte is ignored because fread reads whole
    // 16-bit items.
    while ((n = std::fread(chunk, sizeof chunk[0], sizeof chunk / sizeof chunk[0], f)) > 0)
        X.insert(X.end(), chunk, chunk + n);
    std::fclose(f);
    // A missing or empty file counts as a cache miss, so the clip is made again.
    return !X.empty();
}

class TSpeechMaker {
public:
    // The cache folder is created if needed and the result of mkdir is ignored, so an existing
    // folder is fine. If the folder cannot be written or searched, the cache is turned off for
    // this maker.
    explicit TSpeechMaker(bool Progress) : FProgress(Progress), FCache(SpeechCacheFolder()) {
        if (!FCache.empty()) {
            mkdir(FCache.c_str(), 0777);
            if (access(FCache.c_str(), W_OK | X_OK) != 0) FCache.clear();
        }
    }
    ~TSpeechMaker() {
        if (!FTemp.empty()) {
            // rmdir removes only an empty folder. Make removes its files after each clip, which
            // leaves the folder empty by the time this runs.
            rmdir(FTemp.c_str());
            UnregisterTempFile(FTemp);
        }
        // Clears the progress line, but only if Show wrote one.
        if (FShown) std::fputs("\r\033[K", stderr);
    }

    // The engine's version text, or empty when it cannot be run.
    std::string Version(bool Festival) {
        std::string& v = Festival ? FFestivalVersion : FEspeakVersion;
        bool& asked = Festival ? FFestivalAsked : FEspeakAsked;
        // The answer is remembered per engine, failure included, so each engine's --version is run
        // at most once.
        if (asked) return v;
        asked = true;
        const TProgramRun run = RunProgram({Festival ? "festival" : "espeak-ng", "--version"}, 20);
        // The run must start, must not time out and must exit 0. Empty output is stored as "?", so
        // an empty version always means the engine cannot be run.
        if (run.Started && !run.TimedOut && run.ExitStatus == 0) v = run.Out.empty() ? "?" : run.Out;
        return v;
    }

    bool Make(const TClip& C, size_t Index, size_t Of, TCase& Case, std::string& Error) {
        const std::string version = Version(C.Festival);
        // An engine with no version fails the clip before any cache lookup.
        if (version.empty())
            return Error = std::string(C.Festival ? "festival" : "espeak-ng") + " cannot be run", false;
        const char* text = TextOf(C.Language, C.Text);
        // The key joins the engine, version, voice, speed, pitch, encoding and text with newlines.
        // A change to any of them changes the hash and so the file name.
        const std::string key = std::string(C.Festival ? "festival\n" : "espeak-ng\n") + version + "\n" +
                                C.Voice + "\n" + std::to_string(C.Speed) + "\n" + std::to_string(C.Pitch) +
                                "\n" + (C.Encoding ? C.Encoding : "") + "\n" + text;
        // The name starts with '/' so that it can be appended directly to FCache.
        char name[64];
        std::snprintf(name, sizeof name, "/%s-%016llx.raw", C.Festival ? "festival" : "espeak-ng",
                      static_cast<unsigned long long>(Hash(key)));
        // The case name does not depend on the cache, so a loaded clip and a freshly made one get
        // the same name.
        Case.Name = std::string("talk-off-") + (C.Festival ? "festival-" : "espeak-") + C.Voice + "-" +
                    std::to_string(C.Speed);
        if (!FCache.empty() && LoadRaw(FCache + name, Case.Samples)) return true;
        // Progress is shown only for clips that have to be made, not for clips loaded from the
        // cache.
        Show(Index, Of);
        // The temporary folder is made on the first clip that needs synthesis and reused for the
        // rest.
        if (FTemp.empty()) {
            FTemp = MakeTempFolder("dtmfbench-conform-speech", Error);
            if (FTemp.empty()) return false;
        }
        const std::string wav = FTemp + "/speech.wav", txt = FTemp + "/speech.txt";
        TProgramRun run;
        if (!C.Festival) {
            RegisterTempFile(wav);
            // For espeak-ng, Speed is in words a minute and Pitch is passed with -p. The text goes
            // on the command line, and the engine writes the WAV file itself.
            run = RunProgram({"espeak-ng", "-v", C.Voice, "-s", std::to_string(C.Speed), "-p",
                              std::to_string(C.Pitch), "-w", wav, text},
                             120);
        } else {
            std::string coded;
            // The voice needs the text in its own encoding, so festival reads it from a file
            // written in that encoding.
            if (!Convert(text, C.Encoding, coded))
                return Error = std::string("cannot convert the text for ") + C.Voice, false;
            RegisterTempFile(txt);
            RegisterTempFile(wav);
            std::FILE* f = std::fopen(txt.c_str(), "wb");
            const bool written =
                f != nullptr && std::fwrite(coded.data(), 1, coded.size(), f) == coded.size();
            if (f != nullptr) std::fclose(f);
            // If the file could not be written, run keeps its default value and the clip counts as
            // failed below.
            if (written) {
                // Speed becomes festival's duration stretch in percent: a Speed of 125 gives
                // "1.25", so the speech is slowed down.
                char stretch[64];
                std::snprintf(stretch, sizeof stretch, "(Parameter.set 'Duration_Stretch %.2f)",
                              C.Speed / 100.0);
                run = RunProgram({"text2wave", "-eval", std::string("(voice_") + C.Voice + ")", "-eval",
                                  stretch, "-o", wav, txt},
                                 120);
            }
        }
        std::string readError;
        // Success needs a clean run and a WAV that reads at SignalRateHz.
        const bool ok =
            run.Started && !run.TimedOut && run.ExitStatus == 0 && ReadAt8k(wav, Case.Samples, readError);
        // The reason is chosen in order: why the program did not start, otherwise the tail of its
        // error output, otherwise the read error.
        if (!ok)
            Error = std::string(C.Festival ? "festival" : "espeak-ng") + " failed on " + C.Voice + ": " +
                    (!run.Started           ? run.Error
                     : !run.ErrTail.empty() ? run.ErrTail
                                            : readError);
        // Both files are removed on every path, including the text file that espeak-ng never
        // writes, so the temporary folder ends up empty.
        unlink(wav.c_str());
        unlink(txt.c_str());
        UnregisterTempFile(wav);
        UnregisterTempFile(txt);
        // Only successful clips are cached, and a failed save is ignored.
        if (ok && !FCache.empty()) SaveRaw(FCache + name, Case.Samples);
        return ok;
    }

private:
    void Show(size_t Index, size_t Of) {
        if (!FProgress) return;
        FShown = true;
        // "\r\033[K" returns to the start of the line and clears it, so each count overwrites the
        // one before. Index is shown counting from 1.
        std::fprintf(stderr, "\r\033[Kdtmfbench-conform: making the talk-off speech %zu/%zu", Index + 1, Of);
        std::fflush(stderr);
    }

    // FShown tells the destructor whether there is a progress line to clear.
    bool FProgress, FShown = false;
    // An empty FCache means no cache. An empty FTemp means no temporary folder has been made yet.
    std::string FCache, FTemp;
    std::string FEspeakVersion, FFestivalVersion;
    bool FEspeakAsked = false, FFestivalAsked = false;
};

} // namespace

// The environment variable wins even when it is set to an empty string, and an empty result turns
// the cache off. Without it, the build-time folder is used if one was defined, and otherwise there
// is no cache.
std::string SpeechCacheFolder() {
    const char* env = std::getenv("DTMFBENCH_SPEECH_CACHE");
    if (env != nullptr) return env;
#ifdef CONFORM_SPEECH_CACHE
    return CONFORM_SPEECH_CACHE;
#else
    return "";
#endif
}

// Files become cases talk-off-1, talk-off-2 and so on, in the order given, each with an empty
// Expected. The first file that cannot be read stops the loop, and Cases keeps the cases already
// appended.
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

std::vector<TCase> TalkOffSpeech(bool Short, bool Progress, std::string& Why) {
    std::vector<size_t> which;
    const size_t all = sizeof Clips / sizeof Clips[0];
    // The short plan uses the four ShortClips and the full plan uses every clip.
    if (Short)
        which.assign(std::begin(ShortClips), std::end(ShortClips));
    else
        for (size_t i = 0; i < all; ++i)
            which.push_back(i);
    TSpeechMaker maker(Progress);
    std::vector<TCase> cases;
    std::string firstError;
    for (size_t k = 0; k < which.size(); ++k) {
        TCase c;
        std::string error;
        // A failed clip is skipped, and only the first failure's reason is kept.
        if (maker.Make(Clips[which[k]], k, which.size(), c, error))
            cases.push_back(std::move(c));
        else if (firstError.empty())
            firstError = error;
    }
    // Why is set only when no clip succeeded. Version only reads the answers already recorded, so
    // no engine is run again. When neither engine can be run, the message says that nothing is
    // installed; otherwise it is the first clip's error.
    if (cases.empty())
        Why = maker.Version(false).empty() && maker.Version(true).empty()
                  ? "neither espeak-ng nor festival is installed and no --talk-off FILE was given"
                  : firstError;
    return cases;
}
