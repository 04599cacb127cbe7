/*
 * Builds sox command lines and turns the printed text into values. RunSox passes each line to
 * RunTool, which merges both output streams. SoxFacts asks one property per run, then reads
 * amplitudes and frequency from a last stat run; MakeSoxSound goes the other way and synthesizes a
 * file.
 */
#include "tests/support/SoxTool.h"

#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace qvtest {

namespace {

// The number after "label:" in sox's stat output.
double StatValue(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) {
        return 0;
    }
    // Searching from the label skips colons of earlier lines; atof then passes over the padding
    // before the number.
    const auto colon = text.find(':', at);
    return std::atof(text.c_str() + colon + 1);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

bool RunSox(const std::string& args, std::string& output) {
    return RunTool("sox " + args, output);
}

bool SoxFacts(const std::string& path, TSoxFacts& facts) {
    std::string out;
    const std::string file = ShellQuoted(path);
    // Each call overwrites out, so the trimmed text is returned as a copy. A failed run is
    // recorded but does not stop the later queries.
    const auto info = [&](const char* option) {
        EXPECT_TRUE(RunSox(std::string("--i ") + option + " " + file, out)) << path << ": " << out;
        return Trimmed(out);
    };
    facts.Type = info("-t");
    facts.Encoding = info("-e");
    facts.Rate = std::atoi(info("-r").c_str());
    facts.Channels = std::atoi(info("-c").c_str());
    facts.Bits = std::atoi(info("-b").c_str());
    facts.Samples = std::atol(info("-s").c_str());
    if (!RunSox(file + " -n remix 1 stat", out)) {
        ADD_FAILURE() << "sox cannot read " << path << ": " << out;
        return false;
    }
    facts.MaxAmplitude = StatValue(out, "Maximum amplitude");
    facts.MinAmplitude = StatValue(out, "Minimum amplitude");
    // The three spaces must match sox's own column padding, or the lookup gives 0.
    facts.RoughFrequency = StatValue(out, "Rough   frequency");
    // HasFailure covers the whole running test, so a failure recorded before this call also gives
    // false.
    return !::testing::Test::HasFailure();
}

void MakeSoxSound(const std::string& path, bool noise, int rate, int channels, int bits,
                  double seconds) {
    std::ostringstream args;
    args << "-n -r " << rate << " -c " << channels;
    if (bits == 8) {
        args << " -e unsigned";
    }
    if (bits > 0) {
        args << " -b " << bits;
    }
    args << " " << ShellQuoted(path) << " synth " << seconds
         << (noise ? " whitenoise vol 0.5" : " sine 1000 vol 0.5");
    std::string out;
    ASSERT_TRUE(RunSox(args.str(), out)) << args.str() << ": " << out;
}

} // namespace qvtest
