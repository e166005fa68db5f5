// The analyser's output at the bench's setting, byte for byte as the analyser made it before the
// lab: three generated recordings (48 kHz, 8 kHz through the converter, a 22050 Hz stereo file).
// Digit runs now come as they end, both detectors' interleaved, with more columns at the end of each
// row: each detector's rows, in their order and up to the columns they had, are held the same.
#include "AnalyseFixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using DefaultOutput = Analyse;

// A --digits output as it was: each row cut to its first Columns fields, SinSos's rows first, then
// Goertzel's, each in its order.
std::string AsBefore(const std::string& Runs, int Columns) {
    std::istringstream in(Runs);
    std::string line, sinsos, goertzel, header;
    const auto cut = [&](const std::string& L) {
        size_t at = 0;
        for (int c = 0; c < Columns && at != std::string::npos; ++c)
            at = L.find(',', at + (c > 0 ? 1 : 0));
        return L.substr(0, at) + "\n";
    };
    std::getline(in, line);
    header = cut(line);
    while (std::getline(in, line))
        (line.rfind("sinsos,", 0) == 0 ? sinsos : goertzel) += cut(line);
    return header + sinsos + goertzel;
}

TEST_F(DefaultOutput, IsTheSameBytesAsBefore) {
    const struct {
        const char* Args;
        const char* Input;
        const char* Expected;
    } cases[] = {
        {"", "digits-48k.flac", "digits-48k.levels.csv"},
        {"--digits", "digits-48k.flac", "digits-48k.digits.csv"},
        {"--digits=buffers", "digits-48k.flac", "digits-48k.buffers.csv"},
        {"", "phone-8k.flac", "phone-8k.levels.csv"},
        {"--digits", "phone-8k.flac", "phone-8k.digits.csv"},
        {"--digits=buffers", "phone-8k.flac", "phone-8k.buffers.csv"},
        {"", "stereo-22k.flac", "stereo-22k.levels.csv"},
        {"--digits", "stereo-22k.flac", "stereo-22k.digits.csv"},
        {"--digits=buffers", "stereo-22k.flac", "stereo-22k.buffers.csv"},
        {"--channel 2", "stereo-22k.flac", "stereo-22k.ch2-levels.csv"},
        {"--channel 2 --digits=buffers", "stereo-22k.flac", "stereo-22k.ch2-buffers.csv"},
        // The bench's setting given explicitly is the same setting.
        {"--rate 48000 --block 8191 --hop 8192", "phone-8k.flac", "phone-8k.levels.csv"},
    };
    for (const auto& c : cases) {
        const std::string fixtures = DEFAULT_OUTPUT_FIXTURES;
        TRun r = Run(std::string(c.Args) + " '" + fixtures + "/" + c.Input + "'");
        const std::string expected = Slurp(fixtures + "/" + c.Expected);
        if (std::string(c.Args) == "--digits") r.Out = AsBefore(r.Out, 7);
        ASSERT_FALSE(expected.empty()) << c.Expected;
        EXPECT_EQ(r.Status, 0) << c.Args << " " << c.Input << ": " << r.Err;
        EXPECT_EQ(r.Err, "") << c.Args << " " << c.Input;
        EXPECT_TRUE(r.Out == expected) << c.Args << " " << c.Input << " differs from " << c.Expected << ":\n"
                                       << r.Out.substr(0, 2000);
    }
}

} // namespace
