// SPDX-License-Identifier: MIT
// Runs the built quendal as a process and captures its streams and exit status.
//
// QUENDAL_PROGRAM in the environment names another build of the program (a Windows .exe, or a
// build for another CPU), QUENDAL_LAUNCHER a command to start it with (such as wine64 or
// qemu-s390x), and QUENDAL_CRLF=1 tells the tests that every line feed comes out as carriage
// return and line feed.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // 0 to 255, or -1 when the process did not exit normally
  int signal = 0;        // the signal that ended the process, 0 when it exited
};

struct RunOptions {
  std::string working_dir;          // empty: the test's own
  bool merge_streams = false;       // standard error onto the standard output pipe
  std::string stdin_data;           // written to the program's standard input ...
  std::size_t stdin_piece = 0;      // ... in pieces of this many bytes (0: all at once)
  std::string stdout_file;          // standard output goes to this file (such as /dev/full)
  bool stdout_reader_gone = false;  // standard output is a pipe whose reader has closed it
  bool default_sigpipe = false;     // SIGPIPE at its default action (the tests ignore it)
  bool stdin_closed = false;        // the program starts with no descriptor 0
  bool stdout_closed = false;       // the program starts with no descriptor 1
  bool stderr_terminal = false;  // standard error is a pseudo-terminal; err holds what reached it
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program only
};

// Options for a run in the given working directory.
inline RunOptions in_dir(const std::string& working_dir) {
  RunOptions options;
  options.working_dir = working_dir;
  return options;
}

// Runs the program with these arguments (not counting its own name).
RunResult run_quendal(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs quendal-layout with these arguments: this build's, or the one beside QUENDAL_PROGRAM.
RunResult run_layout(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs a command line as given, with the same capture as run_quendal: for a program started
// through something else, such as a Windows shell.
RunResult run_command(std::vector<std::string> command, const RunOptions& options = {});

// The launcher of the program under test (QUENDAL_LAUNCHER), empty when it runs by itself.
std::string program_launcher();

// The path of the program under test.
std::string program_path();

// True when the program under test is this build's own, not one named by QUENDAL_PROGRAM.
bool testing_own_build();

// True when the program under test is a Windows program (QUENDAL_PROGRAM names a .exe).
bool program_runs_on_windows();

// True when the program under test is the WebAssembly build for node (QUENDAL_PROGRAM names a .js).
bool program_runs_under_node();

// Runs the program with standard output on a pseudo-terminal in raw mode (no line-end
// translation), standard error on a pipe; out holds what reached the terminal.
RunResult run_quendal_on_terminal(const std::vector<std::string>& args,
                                  const RunOptions& options = {});

// The same for quendal-layout.
RunResult run_layout_on_terminal(const std::vector<std::string>& args,
                                 const RunOptions& options = {});

// The text as the program prints it on this platform: line feeds become CR LF under QUENDAL_CRLF.
std::string as_printed(const std::string& text);

// Writes data to fd in pieces of piece bytes with a short pause after each, as a slow writer
// would (0: all at once).
void write_in_pieces(int fd, const std::string& data, std::size_t piece);

class TempDir;

// Makes a FIFO called name in dir and runs the program on it from dir, while a writer feeds it
// data in pieces of piece bytes.
RunResult run_quendal_on_fifo(const TempDir& dir, const std::string& name, const std::string& data,
                              std::size_t piece);

// The fault library for the program under test (read_fault.c): this build's own, or the one that
// QUENDAL_READ_FAULT_LIBRARY names for another build (one for its CPU, the program dynamically
// linked). Empty when the program takes no preload library: static, or a Windows program.
std::string read_fault_library();
bool can_preload();
extern const char* const cannot_preload;

// Options that preload the fault library into the program and watch its reads of path.
RunOptions with_read_faults(const std::string& dir, const std::string& path);

// A fresh directory under the system's temporary folder, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file in the directory and returns its full path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};
