// --digits and --plot on generated digit sequences and single buffers, and on speech.
#include "AnalyseFixture.h"
#include "Lab.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Buffer = 8192;
constexpr double BufferS = Buffer / 48000.0;
using namespace tones;

std::vector<std::map<std::string, std::string>> ParseTable(const std::string& csv) {
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(csv);
    std::string line, v;
    std::getline(in, line);
    std::vector<std::string> names;
    for (std::istringstream h(line); std::getline(h, v, ',');)
        names.push_back(v);
    while (std::getline(in, line) && !line.empty()) {
        std::map<std::string, std::string> row;
        std::istringstream fields(line);
        for (size_t i = 0; i < names.size() && std::getline(fields, v, ','); ++i)
            row[names[i]] = v;
        rows.push_back(row);
    }
    return rows;
}

// Adds a tone pair to x from sample Start for Length samples, each tone with its own level and phase.
void AddDigit(std::vector<int16_t>& x, size_t Start, size_t Length, double F1, double A1, double F2,
              double A2, double P1 = 0, double P2 = 0, double Rate = 48000) {
    for (size_t i = 0; i < Length; ++i) {
        const double v = Sine(A1, F1, double(i), Rate, P1) + Sine(A2, F2, double(i), Rate, P2);
        x[Start + i] = int16_t(std::lrint(x[Start + i] + v));
    }
}

class Digits : public Analyse {
protected:
    // All sixteen keys in order, each three buffers long after a buffer of silence, at levels from
    // -12 to -20 dB of full scale and random phases; the last one ends half-way through its third
    // buffer, where the file ends.
    std::string CleanSequence() {
        std::mt19937 rng(16);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<int16_t> x(size_t(16 * 4 * Buffer - Buffer / 2), 0);
        for (int k = 0; k < 16; ++k) {
            const size_t start = size_t((4 * k + 1) * Buffer);
            const double a1 = 32767 * std::pow(10, (-12 - 8 * u(rng)) / 20),
                         a2 = 32767 * std::pow(10, (-12 - 8 * u(rng)) / 20);
            AddDigit(x, start, std::min(size_t(3 * Buffer), x.size() - start), LowHz(k), a1, HighHz(k), a2,
                     u(rng) * 2 * Pi, u(rng) * 2 * Pi);
        }
        return WriteWav("sequence.wav", x, 48000, 1);
    }
};

TEST_F(Digits, EveryDigitOfACleanSequenceWithItsStartAndDuration) {
    const TRun run = Run("--digits '" + CleanSequence() + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "detector,digit,start_s,end_s,duration_s,first_buffer,"
                                                     "buffers,low_hz,high_hz,low_dbm0,high_dbm0,twist_db");
    std::vector<std::map<std::string, std::string>> sinsos, goertzel;
    for (const auto& r : ParseTable(run.Out))
        (r.at("detector") == "sinsos" ? sinsos : goertzel).push_back(r);

    // SinSos reads every buffer of every tone.
    ASSERT_EQ(sinsos.size(), 16u) << run.Out;
    for (int k = 0; k < 16; ++k) {
        const auto& r = sinsos[size_t(k)];
        const double buffers = k == 15 ? 2.5 : 3;
        EXPECT_EQ(r.at("digit"), std::string(1, Keys[k])) << k;
        EXPECT_EQ(r.at("first_buffer"), std::to_string(4 * k + 1)) << k;
        EXPECT_EQ(r.at("buffers"), "3") << k;
        EXPECT_NEAR(std::stod(r.at("start_s")), (4 * k + 1) * BufferS, 1e-4) << k;
        EXPECT_NEAR(std::stod(r.at("duration_s")), buffers * BufferS, 1e-4) << k;
        EXPECT_NEAR(std::stod(r.at("end_s")), (4 * k + 1 + buffers) * BufferS, 1e-4) << k;
    }
    // The Goertzel-style level of a steady tone depends on its phase at the end of the buffer, so
    // some tone buffers fail the rule, and a three-buffer tone may lack the two buffers in a row that
    // start a run (the lab's tests hold it to every 1 s tone); what it reads must still be the right
    // digit inside its tone.
    std::string seen;
    for (const auto& r : goertzel) {
        const int first = std::stoi(r.at("first_buffer")), n = std::stoi(r.at("buffers"));
        const int k = (first - 1) / 4;
        ASSERT_TRUE(first % 4 != 0 && k < 16) << "a run in the silence: " << first;
        EXPECT_EQ(r.at("digit"), std::string(1, Keys[k])) << first;
        EXPECT_LE((first - 1) % 4 + n, 3) << "a run beyond its tone: " << first;
        EXPECT_NEAR(std::stod(r.at("start_s")), first * BufferS, 1e-4) << first;
        if (seen.empty() || seen.back() != Keys[k]) seen += Keys[k];
    }
    EXPECT_GE(seen.size(), 8u) << "the Goertzel-style detector reads most keys too: " << seen;
}

TEST_F(Digits, SummaryOnlyOnATerminal) {
    const std::string file = CleanSequence();
    const TRun piped = Run("--digits '" + file + "'");
    ASSERT_EQ(piped.Status, 0) << piped.Err;
    EXPECT_EQ(piped.Out.find("runs:"), std::string::npos);
    // script gives the analyser a terminal as its standard output.
    const TRun tty = Run("-q -e -c \"'" ANALYSE_EXE "' --digits '" + file + "'\" /dev/null", "", "script");
    ASSERT_EQ(tty.Status, 0) << tty.Err;
    EXPECT_NE(tty.Out.find("sinsos:   16 runs: 123A456B789C*0#D"), std::string::npos) << tty.Out;
    EXPECT_NE(tty.Out.find("detector,digit,start_s"), std::string::npos) << tty.Out;
}

TEST_F(Digits, SpeechIsTakenForNoDigit) {
    // At the bench's setting, and at --receiver; the high-pitched Finnish and Dutch voices put
    // harmonics near 770 and 1209 Hz that passed the receiver's margins and twist as key 4.
    const char* const line =
        "Hello, this is the test line. Please call me back at five five five, one two three "
        "four, or at extension nine eight seven. The number you have dialled is not "
        "available; press one for sales, two for support, or hold the line. Thank you for "
        "calling, goodbye.";
    const struct {
        const char *Voice, *Voicing, *Text, *Setting, *Header;
    } speech[] = {
        {"en", "",
         "Please call me back at your earliest convenience, my number is seven three four, nine nine "
         "one two.",
         "",
         "detector,digit,start_s,end_s,duration_s,first_buffer,buffers,low_hz,high_hz,low_dbm0,high_dbm0,"
         "twist_db\n"},
        {"en+f3", "",
         "Hello, this is an automated message. To hear your balance, press the button now, or hold.", "",
         "detector,digit,start_s,end_s,duration_s,first_buffer,buffers,low_hz,high_hz,low_dbm0,high_dbm0,"
         "twist_db\n"},
        {"de", "", "Guten Tag, Sie sind mit der Zentrale verbunden. Bitte warten Sie einen Moment.", "",
         "detector,digit,start_s,end_s,duration_s,first_buffer,buffers,low_hz,high_hz,low_dbm0,high_dbm0,"
         "twist_db\n"},
        {"fi", "-p 80 -s 130", line, "--receiver",
         "detector,digit,start_s,end_s,duration_s,first_window,windows,low_hz,high_hz,low_dbm0,high_dbm0,"
         "twist_db\n"},
        {"nl", "-p 80 -s 130", line, "--receiver",
         "detector,digit,start_s,end_s,duration_s,first_window,windows,low_hz,high_hz,low_dbm0,high_dbm0,"
         "twist_db\n"},
    };
    for (const auto& s : speech) {
        const std::string name = std::string(s.Voice) + (*s.Setting ? "-receiver" : "");
        const std::string wav = Path(name + ".wav");
        const std::string make =
            "espeak-ng -v '" + std::string(s.Voice) + "' " + s.Voicing + " -w '" + wav + "' '" + s.Text + "'";
        ASSERT_EQ(std::system(make.c_str()), 0) << "espeak-ng makes the speech (make deps installs it)";
        const TRun run = Run(std::string(s.Setting) + " --digits '" + wav + "'");
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, s.Header) << name;
        // And per window: speech was there to be judged.
        const auto rows = ParseTable(Run(std::string(s.Setting) + " --digits=buffers '" + wav + "'").Out);
        EXPECT_GT(rows.size(), 40u) << name;
    }
}

TEST_F(Digits, TheReceiversGuardColumnsShowWhatTheyDecide) {
    // One 8 kHz window of the receiver's setting (144 samples) each: a tone off its frequency shows as
    // a tone below its guard, a third tone in the high group's band as lower near and notched shares.
    const struct {
        const char* Name;
        double F1, F2, F3; // F3: a third tone of the same amplitude, or 0
        bool LowGuardHolds, HighGuardHolds, SharesHold;
    } cases[] = {
        {"key 5", 770, 1336, 0, true, true, true},
        {"key 5, low tone 3.5 % up", 770 * 1.035, 1336, 0, false, true, true},
        {"key 5, low tone 3.5 % down", 770 * 0.965, 1336, 0, false, true, true},
        {"key 5 and a tone at 1700 Hz", 770, 1336, 1700, true, true, false},
    };
    const TDigitRule rule = ReceiverSetting().Rule;
    for (const auto& c : cases) {
        // After a second of silence, so that the noise floor is nothing, as in a call.
        const size_t lead = 8000;
        std::vector<int16_t> x(lead + 144, 0);
        AddDigit(x, lead, 144, c.F1, 6000, c.F2, 6000, 0.4, 1.9, 8000);
        if (c.F3 > 0) AddDigit(x, lead, 144, c.F3, 6000, 3000, 0, 1.2, 0, 8000);
        const TRun run = Run("--receiver --digits=buffers '" + WriteWav("guards.wav", x, 8000, 1) + "'");
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
                  "window,start_s,detector,low_hz,high_hz,digit,low_margin_db,high_margin_db,twist_db,share,"
                  "power_share,low_guard_db,high_guard_db,tone_energy_share,low_near_share,high_near_share,"
                  "notched_share,floor_share,low_first_half_db,low_second_half_db,high_first_half_db,"
                  "high_second_half_db,low_offset_hz,high_offset_hz,is_digit");
        auto rows = ParseTable(run.Out);
        rows.erase(
            std::remove_if(rows.begin(), rows.end(),
                           [&](const auto& Row) { return Row.at("window") != std::to_string(lead / 72); }),
            rows.end());
        ASSERT_EQ(rows.size(), 2u) << c.Name << ": the window of the tones, for each detector";
        const auto& r = rows[0];
        EXPECT_EQ(r.at("digit"), "5") << c.Name;
        EXPECT_EQ(std::stod(r.at("low_guard_db")) >= 0, c.LowGuardHolds)
            << c.Name << ": " << r.at("low_guard_db");
        EXPECT_EQ(std::stod(r.at("high_guard_db")) >= 0, c.HighGuardHolds)
            << c.Name << ": " << r.at("high_guard_db");
        // is_digit is the rule that starts a run, so the shares are held to the start's thresholds.
        const double energy = std::stod(r.at("tone_energy_share")),
                     notched = std::stod(r.at("notched_share"));
        const double near = std::min(std::stod(r.at("low_near_share")), std::stod(r.at("high_near_share")));
        EXPECT_EQ(near >= rule.MinNearShare && notched >= rule.MinNotchedShare, c.SharesHold)
            << c.Name << ": " << near << ", " << notched;
        // Two tones of one amplitude and nothing else: their energy is the block's, within leakage.
        if (c.F3 == 0 && c.LowGuardHolds) {
            EXPECT_NEAR(energy, 1, 0.1) << c.Name;
        }
        if (!(c.LowGuardHolds && c.HighGuardHolds && c.SharesHold)) {
            EXPECT_EQ(r.at("is_digit"), "0") << c.Name;
        }
    }
}

TEST_F(Digits, TheReceiversOffsetColumnsShowEachTonesFrequency) {
    // Key 5 with its low tone 1 % up and its high tone 1.2 % down, for 0.2 s after 0.1 s of silence:
    // each window wholly inside the tone, and the one before it, show the tones' offsets in Hz.
    const size_t lead = 800, length = 1600;
    std::vector<int16_t> x(lead + length + 800, 0);
    AddDigit(x, lead, length, 770 * 1.01, 6000, 1336 * 0.988, 6000, 0.4, 1.9, 8000);
    const TRun run = Run("--receiver --digits=buffers '" + WriteWav("offset.wav", x, 8000, 1) + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    int inside = 0;
    for (const auto& r : ParseTable(run.Out)) {
        if (r.at("detector") != "sinsos") continue;
        const long w = std::stol(r.at("window"));
        // The first window has no window before it.
        if (w == 0) {
            EXPECT_EQ(r.at("low_offset_hz"), "");
            EXPECT_EQ(r.at("high_offset_hz"), "");
        }
        if (w * 72 < long(lead) + 72 || w * 72 + 144 > long(lead + length)) continue;
        ++inside;
        EXPECT_EQ(r.at("digit"), "5") << w;
        EXPECT_NEAR(std::stod(r.at("low_offset_hz")), 7.7, 1.5) << w;
        EXPECT_NEAR(std::stod(r.at("high_offset_hz")), -16.03, 1.5) << w;
    }
    EXPECT_EQ(inside, 19);
}

TEST_F(Digits, EachPartOfTheRuleDecides) {
    // One buffer each, tones starting at phase 0 so that SinSos's levels are a/2.
    const struct {
        const char* Name;
        double F1, A1, F2, A2;
        int Click;     // a single sample of this value in the middle, to raise the peak
        double F3, A3; // a third tone, to take the margin away
        const char *LowHz, *HighHz, *Digit;
        bool IsDigit;
    } cases[] = {
        {"digit 5, high 6 dB up", 770, 6000, 1336, 12000, 0, 0, 0, "770", "1336", "5", true},
        {"twist beyond 20 dB", 697, 800, 1209, 9000, 0, 0, 0, "697", "1209", "1", false},
        {"a click takes the share", 852, 3000, 1477, 3000, 32000, 0, 0, "852", "1477", "9", false},
        {"two low tones: no margin", 697, 5000, 1209, 5000, 0, 770, 5000, "", "1209", "", false},
        {"too quiet", 941, 24, 1633, 24, 0, 0, 0, "941", "1633", "D", false},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> x(Buffer, 0);
        AddDigit(x, 0, Buffer, c.F1, c.A1, c.F2, c.A2);
        if (c.A3 > 0) AddDigit(x, 0, Buffer, c.F3, c.A3, 2000, 0);
        if (c.Click != 0) x[4000] = int16_t(c.Click);
        const TRun run = Run("--digits=buffers '" + WriteWav("one.wav", x, 48000, 1) + "'");
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')), "buffer,start_s,detector,low_hz,high_hz,digit,low_"
                                                         "margin_db,high_margin_db,twist_db,share,is_digit");
        const auto rows = ParseTable(run.Out);
        ASSERT_EQ(rows.size(), 2u) << c.Name;
        const auto& r = rows[0];
        EXPECT_EQ(r.at("detector"), "sinsos");
        EXPECT_EQ(rows[1].at("detector"), "goertzel");
        if (*c.LowHz) {
            EXPECT_EQ(r.at("low_hz"), c.LowHz) << c.Name;
        }
        EXPECT_EQ(r.at("high_hz"), c.HighHz) << c.Name;
        if (*c.Digit) {
            EXPECT_EQ(r.at("digit"), c.Digit) << c.Name;
        }
        EXPECT_EQ(r.at("is_digit"), c.IsDigit ? "1" : "0") << c.Name;
        // Levels are whole numbers, so a quiet tone's twist is known to within a level step.
        EXPECT_NEAR(std::stod(r.at("twist_db")), 20 * std::log10(c.A2 / c.A1), c.A1 < 100 ? 1.0 : 0.5)
            << c.Name;
        const double share = std::stod(r.at("share"));
        if (c.Click != 0) {
            EXPECT_NEAR(share, (c.A1 + c.A2) / c.Click, 0.02) << c.Name;
        } else if (c.A3 == 0 && c.A1 >= 1000) {
            EXPECT_NEAR(share, 1.0, 0.12) << c.Name;
        }
        if (c.A3 > 0) {
            EXPECT_LT(std::stod(r.at("low_margin_db")), 1.0) << c.Name;
        } else {
            EXPECT_GT(std::stod(r.at("low_margin_db")), 20.0) << c.Name;
        }
    }
}

TEST_F(Digits, PlotShowsTheToneWhereItIs) {
    // 80 buffers of silence with digit 5 (770 and 1336 Hz) in buffers 20 to 29.
    std::vector<int16_t> x(size_t(80 * Buffer), 0);
    AddDigit(x, 20 * Buffer, 10 * Buffer, 770, 8000, 1336, 8000);
    const std::string png = Path("five.png");
    const TRun run = Run("--plot '" + png + "' '" + WriteWav("five.wav", x, 48000, 1) + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "") << "a picture instead of numbers";
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    // The layout: 90 pixels of labels, 8 pixels per buffer (but at least 480), 20 on the right;
    // each detector's rows are 12 pixels high, 1633 Hz at the top.
    EXPECT_EQ(cairo_image_surface_get_width(s), 90 + 640 + 20);
    EXPECT_EQ(cairo_image_surface_get_height(s), 358);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto brightness = [&](int buffer, int y) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + (90 + 8 * buffer + 4) * 4);
        return int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
    };
    auto rowY = [](int detector, int freq) { return (detector == 0 ? 80 : 212) + (7 - freq) * 12 + 6; };
    for (int d = 0; d < 2; ++d) {
        for (int k = 0; k < 8; ++k) {
            const bool tone = k == 1 || k == 5;
            EXPECT_LE(brightness(5, rowY(d, k)), 12) << "silence is black: detector " << d << " row " << k;
            if (tone)
                EXPECT_GT(brightness(25, rowY(d, k)), 400)
                    << "the tone is bright: detector " << d << " row " << k;
            else
                EXPECT_LT(brightness(25, rowY(d, k)), 300)
                    << "other rows stay dark: detector " << d << " row " << k;
        }
    }
    // SinSos's digit strip is grey where there is no digit and coloured where it reads one
    // (away from the run's middle, where its digit is written).
    const int strip = 80 + 96 + 2 + 7;
    EXPECT_NEAR(brightness(5, strip), 3 * 235, 15);
    EXPECT_LT(brightness(21, strip), 3 * 150);
    // The peak bar reaches up where the tone is (8000 + 8000 of 32768: about half its 40 pixels).
    EXPECT_LT(brightness(25, 22 + 40 - 5), 3 * 150);
    EXPECT_GT(brightness(25, 22 + 5), 3 * 200);
    EXPECT_GT(brightness(5, 22 + 40 - 5), 3 * 200);
    cairo_surface_destroy(s);
}

} // namespace
