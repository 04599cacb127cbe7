// The bash completion of qvagg: real bash, with bash-completion loaded, sources it and completes
// command lines against the qvagg just built, in a folder of archives and WAV files.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Makes one shell word that reads back as exactly the given text. Nothing is special inside single
// quotes except the quote itself, so each one closes the string, adds an escaped quote and opens
// it again: it's becomes 'it'\''s'. An empty word becomes '' and so still counts as an argument.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What the completion offers for the words of a command line, the last one being completed,
// sorted; run in folder.
std::vector<std::string> Complete(const std::filesystem::path& folder,
                                  std::vector<std::string> words) {
    // COMP_WORDS starts with the command itself, so the path of qvagg goes in front: {"list", ""}
    // becomes three words and COMP_CWORD is 2, the empty last one.
    words.insert(words.begin(), QVAGG_PATH);
    // Two shells read this text: the one popen starts, then the bash it runs. Quoting the script
    // keeps the first from expanding its $ signs. The lone - fills $0, so the two sourced files
    // are $1 and $2, and after shift 2 the words alone remain in "$@".
    std::string command =
        "cd " + Quoted(folder.string()) + " && " + QV_BASH_PATH + " --norc --noprofile -c " +
        Quoted("source \"$1\"; source \"$2\"; shift 2; COMP_WORDS=(\"$@\"); "
               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qvagg; "
               "printf '%s\\n' \"${COMPREPLY[@]}\"") +
        " - " + Quoted(QV_BASH_COMPLETION_PATH) + " " + Quoted(QV_COMPLETION_PATH);
    for (const std::string& word : words) {
        command += " " + Quoted(word);
    }
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until the pipe is empty, since the offers may come in several pieces or exceed one
    // buffer.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<std::string> offered;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        // With an empty COMPREPLY, printf still writes one bare newline; skipping empty lines
        // turns that into no offers.
        if (end > start) {
            offered.push_back(out.substr(start, end - start));
        }
    }
    // Byte order, so capitals come before small letters: B.WAV precedes a.wav. Both comparisons in
    // the test rely on it.
    std::sort(offered.begin(), offered.end());
    return offered;
}

// Words leaves out qvagg itself and holds each word as typed, quotes and backslashes included.
// Offered holds the text as COMPREPLY has it, so a space may carry a backslash.
struct TCompletionCase {
    const char* Name;
    std::vector<std::string> Words;
    std::vector<std::string> Offered; // sorted
    // Other commands and options may join as qvagg grows: then Offered need only be among them.
    bool AtLeast = false;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct.
void PrintTo(const TCompletionCase& c, std::ostream* out) {
    *out << c.Name;
}

class CompletionTest : public testing::TestWithParam<TCompletionCase> {
protected:
    // Two entries start with b and one with c, so a one-letter prefix tells a filtered list from a
    // full one, and the space in one name shows how offers are escaped.
    void SetUp() override {
        qvtest::TArchiveBuilder builder;
        builder.Add("beep.wav", qvtest::PatternBytes(30, 1));
        builder.Add("boom one.wav", qvtest::PatternBytes(40, 2));
        builder.Add("click.wav", qvtest::PatternBytes(50, 3));
        builder.WriteTo(Folder.File("sounds.agg"));
        // Three bytes are enough because these files are offered by name alone. The endings in
        // mixed case check that case is ignored, and notes.txt must appear only where any file
        // will do.
        for (const char* name :
             {"other.AGG", "a.wav", "B.WAV", "notes.txt", "door.flac", "wind.Opus"}) {
            qvtest::WriteBytes(Folder.File(name), {1, 2, 3});
        }
        std::filesystem::create_directory(Folder.Path() / "sub");
        std::filesystem::create_directory(Folder.Path() / "sub" / "my dir");
        // The same archive again, with a space in both its folder and its file name, for the cases
        // that type its path escaped or quoted.
        builder.WriteTo(Folder.File("sub/my dir/s p.agg"));
    }
    qvtest::TTempFolder Folder;
};

TEST_P(CompletionTest, Offers) {
    const TCompletionCase& c = GetParam();
    const std::vector<std::string> offered = Complete(Folder.Path(), c.Words);
    if (c.AtLeast) {
        // std::includes needs both ranges sorted the same way.
        EXPECT_TRUE(
            std::includes(offered.begin(), offered.end(), c.Offered.begin(), c.Offered.end()))
            << testing::PrintToString(offered);
    } else {
        // Equality also catches offers too many; an empty Offered demands that nothing is offered.
        EXPECT_EQ(offered, c.Offered);
    }
}

// Many rows list the whole content of the test folder, so a file added in SetUp can change what
// several of them expect. Keep each Offered in byte order.
const TCompletionCase Cases[] = {
    {"Commands",
     {""},
     {"--help", "--version", "add", "extract", "list", "repack", "replace", "verify"},
     true},
    {"CommandByPrefix", {"rep"}, {"repack", "replace"}},
    {"ArchiveOperandTakesAggFilesAndFolders", {"list", ""}, {"other.AGG", "sounds.agg", "sub"}},
    {"EntryNamesOfTheArchiveQuoted",
     {"extract", "sounds.agg", "b"},
     {"beep.wav", "boom\\ one.wav"}},
    {"OptionValueIsNoOperand", {"extract", "--to", "sub", "sounds.agg", "c"}, {"click.wav"}},
    {"FolderForTo", {"extract", "--to", ""}, {"sub"}, true},
    {"OptionsOfTheCommand", {"extract", "--t"}, {"--to"}, true},
    {"NoOptionOfAnotherCommand", {"list", "--t"}, {}},
    {"WavFilesAfterTheArchive", {"replace", "sounds.agg", ""}, {"B.WAV", "a.wav", "sub"}},
    {"NoNamesOfAMissingArchive", {"extract", "missing.agg", ""}, {}},
    {"OnlyTheOptionsOfTheCommand",
     {"list", "--"},
     {"--files-from", "--glob", "--help", "--ignore-case", "--json", "--long", "--null", "--quiet",
      "--verbose", "--version"}},
    {"EntryNamesOfAnArchiveWhosePathHasASpace",
     {"remove", "sub/my\\ dir/s\\ p.agg", "b"},
     {"beep.wav", "boom\\ one.wav"}},
    {"QuotedArchivePath", {"extract", "'sub/my dir/s p.agg'", "c"}, {"click.wav"}},
    {"NamesAfterOptionsBeforeTheCommand",
     {"-q", "--dry-run", "remove", "sounds.agg", "c"},
     {"click.wav"}},
    {"OptionBeforeTheCommandIsNoCommand",
     {"--work-folder", "repack", ""},
     {"other.AGG", "sounds.agg", "sub"}},
    {"NothingAfterTheArchiveOfRepack", {"--work-folder", "repack", "sounds.agg", ""}, {}},
    {"NothingAfterTheArchiveOfVerify", {"verify", "sounds.agg", ""}, {}},
    {"NothingAfterTheArchiveOfUndo", {"undo", "sounds.agg", ""}, {}},
    {"EntryNamesForList", {"list", "sounds.agg", "c"}, {"click.wav"}},
    {"NoNewNameOffered", {"rename", "sounds.agg", "beep.wav", ""}, {}},
    {"AnArchiveForLike", {"create", "--like", ""}, {"other.AGG", "sounds.agg", "sub"}},
    {"AnyFileForFilesFrom", {"remove", "-T", "n"}, {"notes.txt"}},
    {"WavFilesForUpdate", {"update", "sounds.agg", ""}, {"B.WAV", "a.wav", "sub"}},
    {"ArchivesForBothOperandsOfDiff",
     {"diff", "sounds.agg", ""},
     {"other.AGG", "sounds.agg", "sub"}},
    {"AFolderForTheModOfApply", {"apply", "sounds.agg", ""}, {"sub"}},
    {"NoCommandThatDoesNotExist", {"play", "sounds.agg", ""}, {}},
    {"CommandsOfHelp", {"help", "re"}, {"remove", "rename", "repack", "replace"}},
    // After an opening quote the shell closes, a name goes in as the quote reads it.
    {"EntryNamesAfterADoubleQuote", {"list", "sounds.agg", "\"b"}, {"beep.wav", "boom one.wav"}},
    {"EntryNamesAfterASingleQuote", {"list", "sounds.agg", "'boom"}, {"boom one.wav"}},
    {"SoundFilesWhereUpdateConverts",
     {"update", "--convert", "sounds.agg", ""},
     {"B.WAV", "a.wav", "door.flac", "sub", "wind.Opus"}},
    {"SoundFilesWhereAddConverts",
     {"add", "--format", "22050:16:1", "sounds.agg", ""},
     {"B.WAV", "a.wav", "door.flac", "sub", "wind.Opus"}},
    {"OnlyWavFilesWhereAddDoesNotConvert", {"add", "sounds.agg", ""}, {"B.WAV", "a.wav", "sub"}},
    {"AnEntryNameForFormatLike", {"add", "sounds.agg", "--format-like", "c"}, {"click.wav"}},
};

INSTANTIATE_TEST_SUITE_P(Bash, CompletionTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCompletionCase>& test) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and made of letters, digits or underscores.
                             return std::string(test.param.Name);
                         });

} // namespace
