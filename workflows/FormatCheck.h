// The format check of the replace command: a WAV file whose sound format (tag, channels, rate,
// bits) differs from that of the entry it replaces, or that is no RIFF WAVE where the entry is
// one, may break the game that plays it. Each such file gets a warning line in the event log,
// and the front end is asked once per command whether they still replace their entries.
#pragma once

#include "archive/SoundFormat.h"

#include <string>
#include <vector>

namespace qv {

struct TFormatChange {
    std::string Name;   // the entry's name, which is the file's
    int WavLine = -1;   // the WAV-list line of the file
    TSoundFormat Entry; // the format of the entry in the archive
    TSoundFormat File;  // the format of the replacing file
};

// The warning line: "Format differs " + name + ": " + entry format + " -> " + file format.
std::string FormatChangeLine(const TFormatChange& change);
// The message for a file that was refused for its format.
std::string FormatRefusedMessage(const std::string& name);

// What becomes of the files of another format.
enum class EFormatAnswer {
    Replace, // they replace their entries as they are
    Refuse,  // refused, one message each; their entries keep their data
    Convert, // converted to their entries' formats (a file in place of an entry that is no WAV
             // replaces it as it is)
};

// The front end's answer, asked once per command when some file has another format.
class IFormatQuestion {
public:
    virtual ~IFormatQuestion() = default;
    // changes: every such file, in WAV-list order. True: they replace their entries as the
    // others do; false: they are refused (one message each) and their entries keep their data.
    virtual bool ReplaceDespiteFormat(const std::vector<TFormatChange>& changes) = 0;
    // Whether the answer may be Convert; a FLAC, Ogg, Opus or MP3 file then goes by the WAV
    // name of its entry ("door.flac" replaces "door.wav").
    virtual bool OffersConversion() const { return false; }
    // The answer where conversion is offered; by default the answer of ReplaceDespiteFormat.
    virtual EFormatAnswer AnswerFormatChanges(const std::vector<TFormatChange>& changes) {
        return ReplaceDespiteFormat(changes) ? EFormatAnswer::Replace : EFormatAnswer::Refuse;
    }
    // After the answer Convert: whether every replacement of the command is converted with its
    // entry's loudness (the window's "Match loudness").
    virtual bool MatchesLoudness() const { return false; }
};

// Goes on with the warning only: the default, and qvagg replace.
class TReplaceDespiteFormat final : public IFormatQuestion {
public:
    bool ReplaceDespiteFormat(const std::vector<TFormatChange>&) override { return true; }
};

// Refuses every such file: qvagg replace --strict.
class TRefuseOtherFormats final : public IFormatQuestion {
public:
    bool ReplaceDespiteFormat(const std::vector<TFormatChange>&) override { return false; }
};

// Converts every such file: qvagg replace --convert.
class TConvertOtherFormats final : public IFormatQuestion {
public:
    bool ReplaceDespiteFormat(const std::vector<TFormatChange>&) override { return true; }
    bool OffersConversion() const override { return true; }
    EFormatAnswer AnswerFormatChanges(const std::vector<TFormatChange>&) override {
        return EFormatAnswer::Convert;
    }
};

} // namespace qv
