// SPDX-License-Identifier: MIT
// quendal-layout as a process: its whole text for one file, its lines and totals for a folder,
// the same bytes whatever the number of threads, names in any script, every exit status, a
// terminal, reads that fail and output that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exit_status.h"
#include "program_runner.h"
#include "riff_bytes.h"

namespace {

using riff::Bytes;

// The reason each test below gives when it skips itself.
constexpr const char* no_node_build = "quendal-layout has no node build; the page runs its reader";

// A macro and not a function, because GTEST_SKIP returns only from the function it is written in,
// and that must be the test body.
#define SKIP_UNDER_NODE()          \
  if (program_runs_under_node()) { \
    GTEST_SKIP() << no_node_build; \
  }

// A path as the program joins it on its system.
std::string joined(const std::string& folder, const std::string& name) {
  // Uses the separator of the system the program runs on, which need not be the one the test was
  // built on.
  return folder + (program_runs_on_windows() ? "\\" : "/") + name;
}

// The lines that follow the file and size lines for riff::worked_example(). Its 144 bytes are 8
// plus the RIFF length 136. The data chunk at 36 ends at 36 + 8 + 100 = 144. Its 100 bytes at
// block align 2 give 50 sample frames, and 50 / 8000 Hz gives 0.00625 s.
const std::string example_report_lines =
    "riff:     at 0, \"RIFF\", length 136, form type \"WAVE\"\n"
    "chunk:    at 12, \"fmt \", length 16: format 0x0001 (PCM), channels 1, sample rate 8000 Hz, "
    "byte rate 16000 bytes/s, block align 2, bits per sample 16\n"
    "chunk:    at 36, \"data\", length 100: sample frames 50, duration 0.00625 s\n"
    "verdict:  sound\n"
    "walk:     the walk follows every chunk of the file\n";

TEST(LayoutProgram, PrintsTheWholeReportOfASoundFile) {
  SKIP_UNDER_NODE();
  TempDir dir;
  dir.write("x.wav", riff::worked_example());
  const RunResult result = run_layout({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out,
            as_printed("file:     x.wav\nsize:     144 bytes\n" + example_report_lines));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
}

// A file with faults and a walk out of step: every finding in its place, the steps outside the
// chunks, both verdicts.
TEST(LayoutProgram, NamesEveryFaultAndWhereTheWalkLeaves) {
  SKIP_UNDER_NODE();
  TempDir dir;
  // A format chunk that declares 18 body bytes. The two zero bytes added after it fill the body
  // out to 18, so the next chunk starts at 12 + 8 + 18 = 38.
  riff::Format format;
  format.length = 18;
  // The offsets traced: "odd " at 38 takes 8 + 3 + 1 pad byte, so LIST starts at 50. Inside LIST,
  // INAM sits at 50 + 8 + 4 = 62 and ISFT at 62 + 9 = 71, since neither has a pad byte. The data
  // chunk comes at 50 + 8 + 22 = 80, and it holds 4 of its 40 bytes.
  const Bytes chunks =
      riff::format_chunk(format) + Bytes(2, '\0') + riff::chunk("odd ", 3, Bytes("abc") + '\0') +
      riff::chunk("LIST", 22,
                  Bytes("INFO") + riff::chunk("INAM", 1, "\x1b") + riff::chunk("ISFT", 1, "x")) +
      riff::chunk("data", 40, "wxyz");
  // The RIFF length counts the 4-byte form type and every chunk: 84, so the file is 92 bytes. The
  // data chunk's 88 + 40 = 128 then runs 36 bytes past that end.
  dir.write("x.wav", riff::main_header(static_cast<std::uint32_t>(4 + chunks.size())) + chunks);
  const RunResult result = run_layout({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(
      result.out,
      as_printed(
          "file:     x.wav\n"
          "size:     92 bytes\n"
          "riff:     at 0, \"RIFF\", length 84, form type \"WAVE\"\n"
          "chunk:    at 12, \"fmt \", length 18: format 0x0001 (PCM), channels 1, sample rate "
          "8000 Hz, byte rate 16000 bytes/s, block align 2, bits per sample 16, cbSize 0\n"
          "chunk:    at 38, \"odd \", length 3, pad byte at 49\n"
          "info:     at 38, UNKNOWN_CHUNK: a chunk \"odd \" that this reader does not know\n"
          "chunk:    at 50, \"LIST\", length 22, list type \"INFO\"\n"
          "chunk:      at 62, \"INAM\", length 1, no pad byte: \"\x1b\"\n"
          "error:    at 62, PAD_MISSING: the chunk \"INAM\" has the odd length 1 and no pad "
          "byte: the next chunk starts right after its data\n"
          "chunk:      at 71, \"ISFT\", length 1, no pad byte: \"x\"\n"
          "error:    at 71, PAD_MISSING: the chunk \"ISFT\" has the odd length 1 and no pad "
          "byte: the next chunk starts right after its data\n"
          "chunk:    at 80, \"data\", length 40, runs 36 bytes past the end of the file: "
          "sample frames 20, duration 0.0025 s\n"
          "error:    at 80, CHUNK_TRUNCATED: the chunk \"data\" runs 36 bytes past the end of "
          "the file\n"
          "step:     frame 1 at 36 (56 bytes): not a chunk of the file\n"
          "verdict:  not sound: 3 errors, 0 warnings\n"
          "walk:     the walk leaves the file's chunks at offset 36: the format chunk declares "
          "18 body bytes, more than the 16 the walk reads, so the rest of its body is read as "
          "the next chunk header\n"));
  EXPECT_EQ(result.exit_status, 1);
}

// RIFX lengths are read big-endian: the chunks line up only so.
TEST(LayoutProgram, ReadsRifxLengthsBigEndian) {
  // Builds a RIFX file. Its lengths are written big-endian through riff::u32_big.
  SKIP_UNDER_NODE();
  TempDir dir;
  // The RIFF length is 4 + 24 + 12 = 40: the form type, the format chunk with its 16-byte body,
  // and the data chunk with its 4 bytes. The file is therefore 48 bytes.
  dir.write("x.wav", Bytes("RIFX", 4) + riff::u32_big(4 + 24 + 12) + "WAVE" + "fmt " +
                         riff::u32_big(16) +
                         Bytes("\0\x01\0\x01\0\0\x1f\x40\0\0\x3e\x80\0\x02\0\x10", 16) + "data" +
                         riff::u32_big(4) + "abcd");
  const RunResult result = run_layout({"x.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out,
            as_printed("file:     x.wav\n"
                       "size:     48 bytes\n"
                       "riff:     at 0, \"RIFX\", length 40, form type \"WAVE\"\n"
                       "warning:  at 0, RIFX: a big-endian RIFX file: few programs read it\n"
                       "chunk:    at 12, \"fmt \", length 16: format 0x0001 (PCM), channels 1, "
                       "sample rate 8000 Hz, byte rate 16000 bytes/s, block align 2, bits per "
                       "sample 16\n"
                       "chunk:    at 36, \"data\", length 4: sample frames 2, duration 0.00025 s\n"
                       "verdict:  sound, with 1 warning\n"
                       "walk:     the walk rejects the file: it is RIFX, a big-endian RIFF file, "
                       "and the walk reads only RIFF\n"));
  // The RIFX warning, and the walk that rejects the file, still leave the exit status of a sound
  // file.
  EXPECT_EQ(result.exit_status, 0);
}

// One run of quendal-layout: its arguments, the exit status it must give and its whole standard
// error.
struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string err;  // standard error, whole
};

// Gives the test parameter a printed form of its name, so a failing case is reported by that name.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class LayoutStatus : public ::testing::TestWithParam<StatusCase> {};

// The four files on disk cover each outcome: sound, empty, text and absent.
TEST_P(LayoutStatus, TellsWhatHappenedInItsExitStatus) {
  SKIP_UNDER_NODE();
  const StatusCase& c = GetParam();
  TempDir dir;
  dir.write("sound.wav", riff::worked_example());
  dir.write("empty.wav", "");
  dir.write("text.txt", "root:x:0:0:root:/root:/bin/bash\n");
  const RunResult result = run_layout(c.args, in_dir(dir.path()));
  EXPECT_EQ(result.exit_status, c.status) << result.out << result.err;
  EXPECT_EQ(result.err, as_printed(c.err)) << result.out;
  // A signal of 0 means the program exited on its own and was not killed.
  EXPECT_EQ(result.signal, 0);
}

// The line that follows each usage error on standard error.
const std::string try_help = "Try 'quendal-layout --help' for more.\n";

// The last argument names each instantiated test after its case, so each name must stay a valid
// test-name identifier. In "UnreadableWins", one unreadable file decides the status over a file
// that is not sound and one that is sound. In "AfterTheOptions", "--" ends the options.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutStatus,
    ::testing::Values(StatusCase{"Sound", {"sound.wav"}, layout_status::sound, ""},
                      StatusCase{"NoArgument",
                                 {},
                                 layout_status::usage,
                                 "quendal-layout: no FILE or DIR given\n" + try_help},
                      StatusCase{"UnknownOption",
                                 {"--frobnicate", "sound.wav"},
                                 layout_status::usage,
                                 "quendal-layout: unknown option --frobnicate\n" + try_help},
                      StatusCase{"NoJobs",
                                 {"-j", "0", "sound.wav"},
                                 layout_status::usage,
                                 "quendal-layout: the number of jobs must be 1 to 256, not 0\n" +
                                     try_help},
                      StatusCase{"JobsMissing",
                                 {"-j"},
                                 layout_status::usage,
                                 "quendal-layout: a value is missing after -j\n" + try_help},
                      StatusCase{"ExtMissing",
                                 {"--ext"},
                                 layout_status::usage,
                                 "quendal-layout: a value is missing after --ext\n" + try_help},
                      StatusCase{"MissingFile", {"missing.wav"}, layout_status::unreadable, ""},
                      StatusCase{"Empty", {"empty.wav"}, layout_status::not_sound, ""},
                      StatusCase{"Text", {"text.txt"}, layout_status::not_sound, ""},
                      StatusCase{"UnreadableWins",
                                 {"text.txt", "missing.wav", "sound.wav"},
                                 layout_status::unreadable,
                                 ""},
                      StatusCase{"AfterTheOptions", {"--", "sound.wav"}, layout_status::sound, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// The reason for a file that cannot be opened goes to standard output, under the file line.
// Standard error stays empty, as the "MissingFile" case above checks.
TEST(LayoutProgram, SaysWhyAFileCannotBeOpened) {
  SKIP_UNDER_NODE();
  TempDir dir;
  const RunResult result = run_layout({"missing.wav"}, in_dir(dir.path()));
  EXPECT_EQ(result.out, as_printed("file:     missing.wav\n"
                                   "unreadable: cannot open: No such file or directory\n"));
  EXPECT_EQ(result.exit_status, layout_status::unreadable);
}

// The usage, every option, and every exit status as the program's table has them.
TEST(LayoutProgram, HelpNamesEveryOptionAndExitStatus) {
  SKIP_UNDER_NODE();
  const RunResult result = run_layout({"--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_TRUE(
      result.out.starts_with(as_printed("usage: quendal-layout [OPTION]... FILE|DIR...\n")));
  for (const char* option :
       {"--jobs N", "--json", "--full", "--ext EXT", "--follow", "--help", "--version"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  for (const exit_status_meaning& status : layout_statuses) {
    // Each status from layout_statuses must appear in the help as two spaces, its number, two
    // spaces and its meaning.
    EXPECT_NE(result.out.find(
                  as_printed("  " + std::to_string(status.status) + "  " + status.meaning + "\n")),
              std::string::npos)
        << status.status;
  }
}

TEST(LayoutProgram, VersionIsThePackages) {
  SKIP_UNDER_NODE();
  const RunResult result = run_layout({"--version"});
  // QUENDAL_VERSION_TESTED is the version text the program must print after its name.
  EXPECT_EQ(result.out, as_printed(std::string("quendal-layout ") + QUENDAL_VERSION_TESTED + "\n"));
  EXPECT_EQ(result.exit_status, 0);
}

// A FIFO with no writer would hold a plain open for ever: it is refused at once.
TEST(LayoutProgram, RefusesAFifoAtOnce) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "Windows has no FIFO in its file system";
  }
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  // No writer is ever opened on the FIFO, so the test returns only because the program does not
  // block opening it.
  const RunResult result = run_layout({"fifo"}, in_dir(dir.path()));
  EXPECT_EQ(result.out, "file:     fifo\nunreadable: not a regular file\n");
  EXPECT_EQ(result.exit_status, layout_status::unreadable);
}

// A file that says it is empty and is not (one of /proc): its size is what reads out.
TEST(LayoutProgram, ReadsAFileThatSaysItIsEmpty) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows() || access("/proc/self/status", R_OK) != 0) {
    GTEST_SKIP() << "no /proc here";
  }
  // A /proc file reports a size of 0 yet has text to read. The test checks that the size line is
  // not 0 and that the text read is judged as not RIFF.
  const RunResult result = run_layout({"/proc/self/status"});
  EXPECT_TRUE(result.out.starts_with("file:     /proc/self/status\nsize:     ")) << result.out;
  EXPECT_EQ(result.out.find("size:     0 bytes"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("NOT_RIFF: not a RIFF file: it starts with \"Name\""),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.exit_status, layout_status::not_sound);
}

TEST(LayoutProgram, OutputThatCannotBeWrittenIsStatus3WithItsReason) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows() || access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no /dev/full here";
  }
  TempDir dir;
  dir.write("x.wav", riff::worked_example());
  RunOptions options = in_dir(dir.path());
  // Every write to /dev/full fails with "No space left on device". The program must name that on
  // standard error and end with the unreadable status.
  options.stdout_file = "/dev/full";
  const RunResult result = run_layout({"x.wav"}, options);
  EXPECT_EQ(result.err, "quendal-layout: cannot write: No space left on device\n");
  EXPECT_EQ(result.exit_status, layout_status::unreadable);
}

// A read of the file that fails, at its start or in the middle: the file is unreadable, never
// "sound".
TEST(LayoutProgram, AReadThatFailsIsNeverSound) {
  SKIP_UNDER_NODE();
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  TempDir dir;
  // A format chunk, 2000 empty JUNK chunks and a small data chunk: 24 + 16000 + 12 = 16036 body
  // bytes. The walk therefore makes many reads, and the fault can land at the start or well inside
  // them.
  Bytes chunks = riff::format_chunk();
  for (int i = 0; i < 2000; ++i) {
    chunks += riff::chunk("JUNK", 0);
  }
  chunks += riff::chunk("data", 4, "abcd");
  const std::string path = dir.write("x.wav", riff::riff_of(chunks));
  for (const char* after : {"0", "5000"}) {  // at the first read, and after it
    RunOptions options = with_read_faults(dir.path(), "x.wav");
    options.environment.emplace_back("READ_FAULT_AFTER", after);
    const RunResult result = run_layout({"x.wav"}, options);
    EXPECT_EQ(result.exit_status, layout_status::unreadable) << after;
    EXPECT_TRUE(result.out.ends_with("unreadable: cannot read: Input/output error\n"))
        << result.out.substr(result.out.size() > 200 ? result.out.size() - 200 : 0);
    // A read that fails must stop the report before any verdict line.
    EXPECT_EQ(result.out.find("verdict:"), std::string::npos) << after;
  }
}

// A run of more than a second shows how far it got on standard error when that is a terminal,
// and clears the line at the end; never on standard output, never into a pipe.
TEST(LayoutProgram, ShowsProgressOnATerminalOnly) {
  SKIP_UNDER_NODE();
  if (!can_preload()) {
    GTEST_SKIP() << cannot_preload;
  }
  TempDir dir;
  mkdir((dir.path() + "/tree").c_str(), 0755);
  // Files named 100.wav to 119.wav. The delayed read on 105.wav is the sixth file in name order,
  // so with one job the progress line reads "5 files checked" while it waits.
  for (int i = 0; i < 20; ++i) {
    dir.write("tree/" + std::to_string(100 + i) + ".wav", riff::worked_example());
  }
  for (const bool terminal : {true, false}) {
    RunOptions options = with_read_faults(dir.path(), "tree/105.wav");
    // A delay of 2500 ms makes the run last well over a second, so progress is due.
    options.environment.emplace_back("READ_FAULT_DELAY_MS", "2500");
    options.stderr_terminal = terminal;
    const RunResult result = run_layout({"-j", "1", "tree"}, options);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out.find("files checked"), std::string::npos);
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    if (terminal) {
      EXPECT_NE(result.err.find("\r5 files checked"), std::string::npos) << result.err;
      // The last progress line is cleared by a carriage return, 60 spaces and another carriage
      // return.
      EXPECT_TRUE(result.err.ends_with(std::string("\r") + std::string(60, ' ') + "\r"))
          << result.err;
    } else {
      EXPECT_EQ(result.err, "");
    }
  }
}

// On a terminal, text from the file and the path are shown by quendal's rule: an escape shows
// as '?', so a hostile name or INFO value cannot colour or move anything.
TEST(LayoutProgram, OnATerminalControlsShowAsQuestionMarks) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "a Windows name cannot hold an escape";
  }
  TempDir dir;
  const std::string name = "x\x1b[31mRED.wav";
  // The LIST length 16 is "INFO" plus the padded INAM chunk of 8 + 4 bytes, whose value is an
  // escape sequence.
  dir.write(name, riff::riff_of(riff::format_chunk() +
                                riff::chunk("LIST", 16,
                                            Bytes("INFO") + riff::padded_chunk("INAM", "\x1b[2J")) +
                                riff::chunk("data", 4, "abcd")));
  dir.write("b.wav", riff::worked_example());
  RunOptions options = in_dir(dir.path());
  const RunResult one = run_layout_on_terminal({name}, options);
  EXPECT_TRUE(one.out.starts_with("file:     x?[31mRED.wav\n")) << one.out;
  EXPECT_NE(one.out.find("\"?[2J\""), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(one.exit_status, 0);
  // With two files the name is shown in a summary line, and the escape must still show as '?'
  // there.
  const RunResult two = run_layout_on_terminal({"b.wav", name}, options);
  EXPECT_NE(two.out.find("x?[31mRED.wav\n"), std::string::npos) << two.out;
  EXPECT_EQ(two.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(two.exit_status, 0);
  // Into a pipe the bytes are the file's own.
  const RunResult piped = run_layout({name}, options);
  EXPECT_TRUE(piped.out.starts_with("file:     " + name + "\n"));
}

// ---- Many files ---------------------------------------------------------------------------

// sound, with a warning, not sound, in a subfolder, an empty folder and a file of text.
void make_tree(const TempDir& dir) {
  // Builds the folder for the tree tests. b-warned carries an id3 chunk after the end that the
  // RIFF length gives, which the summary counts as one warning. c-broken is cut to 100 of its 144
  // bytes, which gives RIFF_TRUNCATED and CHUNK_TRUNCATED. d-empty adds no line. notes.txt is not
  // RIFF.
  const std::string tree = dir.path() + "/tree";
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/d-empty").c_str(), 0755);
  mkdir((tree + "/e-sub").c_str(), 0755);
  dir.write("tree/a-sound.wav", riff::worked_example());
  dir.write("tree/b-warned.wav", riff::worked_example() + riff::chunk("id3 ", 4, "ID3\x03"));
  dir.write("tree/c-broken.wav", riff::worked_example().substr(0, 100));
  dir.write("tree/e-sub/f.wav",
            riff::riff_of(riff::extensible_format() + riff::chunk("fact", 4, riff::u32(2)) +
                          riff::chunk("data", 12, Bytes(12, '\0'))));
  dir.write("tree/notes.txt", "not a WAVE file\n");
}

// One summary line in columns 11, 22 and 20 wide. For example, "not sound" (9 characters) is
// padded to 11. The do-while adds at least one space, so a text as wide as its column, or wider,
// still stays apart from the next one.
std::string summary_line(const std::string& verdict, const std::string& counts,
                         const std::string& walk, const std::string& path) {
  auto pad = [](std::string text, std::size_t width) {
    do {
      text += ' ';
    } while (text.size() < width);
    return text;
  };
  return pad(verdict, 11) + pad(counts, 22) + pad(walk, 20) + path + "\n";
}

// The reason runs across all three columns, padded to 11 + 22 + 20 = 53 characters with at least
// one space before the path.
std::string unreadable_line(const std::string& reason, const std::string& path) {
  std::string line = "unreadable ";
  line += reason;
  do {
    line += ' ';
  } while (line.size() < 11 + 22 + 20);
  return line + path + "\n";
}

TEST(LayoutTree, OneLineAFileInTheOrderOfTheirNamesThenTheTotals) {
  SKIP_UNDER_NODE();
  TempDir dir;
  make_tree(dir);
  // The files in the tree come in name order, with e-sub's file in its folder's place. missing.wav
  // follows the tree, as the arguments give them. The one unreadable file sets the exit status.
  const RunResult result = run_layout({"tree", "missing.wav"}, in_dir(dir.path()));
  const std::string tree = "tree";
  EXPECT_EQ(
      result.out,
      as_printed(summary_line("sound", "0 errors, 0 warnings", "walk follows",
                              joined(tree, "a-sound.wav")) +
                 summary_line("sound", "0 errors, 1 warning", "walk follows",
                              joined(tree, "b-warned.wav")) +
                 summary_line("not sound", "2 errors, 0 warnings", "walk follows",
                              joined(tree, "c-broken.wav")) +
                 summary_line("sound", "0 errors, 0 warnings", "walk leaves at 36",
                              joined(joined(tree, "e-sub"), "f.wav")) +
                 summary_line("not sound", "1 error, 0 warnings", "walk rejects",
                              joined(tree, "notes.txt")) +
                 unreadable_line("cannot open: No such file or directory", "missing.wav") +
                 "total:    6 files: 2 sound, 1 sound with warnings, 2 not sound, 1 unreadable\n"
                 "found:    NOT_RIFF (error) 1\n"
                 "found:    RIFF_TRUNCATED (error) 1\n"
                 "found:    CHUNK_TRUNCATED (error) 1\n"
                 "found:    TRAILING (warning) 1\n"));
  EXPECT_EQ(result.exit_status, layout_status::unreadable);
}

TEST(LayoutTree, TheSameBytesWithOneThreadOrFour) {
  SKIP_UNDER_NODE();
  TempDir dir;
  make_tree(dir);
  // Forty more files: every third one whole, the rest cut to 60 + i bytes. One thread and four
  // then have many results to order, and the status is not_sound.
  for (std::size_t i = 0; i < 40; ++i) {
    dir.write("tree/many-" + std::to_string(i) + ".wav",
              i % 3 == 0 ? riff::worked_example() : riff::worked_example().substr(0, 60 + i));
  }
  for (const char* form : {"--json", "--full", "--ext=wav"}) {
    std::vector<std::string> one = {"-j", "1", "tree"};
    std::vector<std::string> four = {"-j4", "tree"};
    // One thread gets "--ext wav" and four get "--ext WAV,riff". Equal output means the extension
    // is matched regardless of case and "riff" matches nothing here. Only this form leaves out
    // notes.txt.
    if (std::string(form) == "--ext=wav") {
      one.insert(one.begin(), {"--ext", "wav"});
      four.insert(four.begin(), {"--ext", "WAV,riff"});
    } else {
      one.insert(one.begin(), form);
      four.insert(four.begin(), form);
    }
    const RunResult single = run_layout(one, in_dir(dir.path()));
    const RunResult threads = run_layout(four, in_dir(dir.path()));
    EXPECT_EQ(single.out, threads.out) << form;
    EXPECT_EQ(single.exit_status, layout_status::not_sound) << form;
    EXPECT_EQ(threads.exit_status, layout_status::not_sound) << form;
    EXPECT_EQ(single.out.find("notes.txt") == std::string::npos, std::string(form) == "--ext=wav")
        << form;
  }
}

// Links are not followed unless asked; a loop of links followed is left, not walked for ever.
TEST(LayoutTree, LinksFifosAndLoops) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "symbolic links and FIFOs need POSIX";
  }
  TempDir dir;
  make_tree(dir);
  // A link from e-sub up to tree makes a loop once links are followed. z-link.wav points at a file
  // in the tree.
  ASSERT_EQ(symlink("..", (dir.path() + "/tree/e-sub/up").c_str()), 0);
  ASSERT_EQ(symlink("a-sound.wav", (dir.path() + "/tree/z-link.wav").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/tree/fifo.wav").c_str(), 0600), 0);
  const RunResult plain = run_layout({"--ext", "wav", "tree"}, in_dir(dir.path()));
  EXPECT_EQ(plain.out.find("z-link.wav"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("fifo.wav"), std::string::npos) << plain.out;
  // Without -L there are four .wav files (a, b, c and e-sub/f). The two links and the FIFO make up
  // the 3 entries skipped.
  EXPECT_NE(plain.out.find("total:    4 files:"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("skipped:  3 links not followed"), std::string::npos) << plain.out;
  const RunResult followed = run_layout({"-L", "--ext", "wav", "tree"}, in_dir(dir.path()));
  EXPECT_NE(followed.out.find("tree/z-link.wav\n"), std::string::npos) << followed.out;
  // With -L, z-link.wav adds a fifth file.
  EXPECT_NE(followed.out.find("total:    5 files:"), std::string::npos) << followed.out;
  // The FIFO, and the link back up to the tree.
  EXPECT_NE(followed.out.find("skipped:  2 links not followed"), std::string::npos) << followed.out;
  // A signal of 0 shows the followed loop was left and not descended until the program crashed.
  EXPECT_EQ(followed.signal, 0);
}

// Names in any script: through the wide-character calls on Windows, as UTF-8 everywhere.
TEST(LayoutTree, NamesInAnyScript) {
  SKIP_UNDER_NODE();
  TempDir dir;
  mkdir((dir.path() + "/ονόματα").c_str(), 0755);
  // Listed in the order the program prints them. In UTF-8 the Greek, Japanese and emoji names sort
  // by byte in this order too.
  const std::vector<std::string> names = {"Ελληνικά.wav", "日本語.wav", "🎵.wav"};
  for (const std::string& name : names) {
    dir.write("ονόματα/" + name, riff::worked_example());
  }
  const RunResult result = run_layout({"ονόματα"}, in_dir(dir.path()));
  std::string expected;
  for (const std::string& name : names) {
    expected +=
        summary_line("sound", "0 errors, 0 warnings", "walk follows", joined("ονόματα", name));
  }
  expected += "total:    3 files: 3 sound, 0 sound with warnings, 0 not sound, 0 unreadable\n";
  EXPECT_EQ(result.out, as_printed(expected));
  EXPECT_EQ(result.exit_status, 0);
  const RunResult one = run_layout({joined("ονόματα", "日本語.wav")}, in_dir(dir.path()));
  EXPECT_TRUE(
      one.out.starts_with(as_printed("file:     " + joined("ονόματα", "日本語.wav") + "\n")))
      << one.out;
}

// Bytes into a pipe are the name's own, a line feed and a byte that is no UTF-8 among them.
TEST(LayoutTree, HostileNamesGoOutAsTheirBytes) {
  SKIP_UNDER_NODE();
  if (program_runs_on_windows()) {
    GTEST_SKIP() << "a Windows name cannot hold a line feed or bytes that are not UTF-8";
  }
  TempDir dir;
  mkdir((dir.path() + "/tree").c_str(), 0755);
  // A line feed inside a name, and a byte 0xFF that is no UTF-8. "bad" sorts before "line", so it
  // is listed first.
  dir.write("tree/line\nfeed.wav", riff::worked_example());
  dir.write("tree/bad\xff.wav", riff::worked_example());
  const RunResult result = run_layout({"tree"}, in_dir(dir.path()));
  // Compared without as_printed: into a pipe the output must be the name's raw bytes.
  EXPECT_EQ(
      result.out,
      summary_line("sound", "0 errors, 0 warnings", "walk follows", "tree/bad\xff.wav") +
          summary_line("sound", "0 errors, 0 warnings", "walk follows", "tree/line\nfeed.wav") +
          "total:    2 files: 2 sound, 0 sound with warnings, 0 not sound, 0 unreadable\n");
}

}  // namespace
