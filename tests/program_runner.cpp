// SPDX-License-Identifier: MIT
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// Reads both streams until each reaches its end, so neither can fill up and stall the program.
// A descriptor of -1 is a stream that is not read here.
void drain(int out_fd, int err_fd, RunResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  char buffer[4096];
  while (open_count > 0) {
    check(poll(fds, 2, -1) >= 0, "poll");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

std::string program_launcher() { return env_or("QUENDAL_LAUNCHER", ""); }

std::string program_path() { return env_or("QUENDAL_PROGRAM", QUENDAL_BUILT_PROGRAM); }

std::string layout_program_path() {
  if (std::getenv("QUENDAL_PROGRAM") == nullptr) {
    return QUENDAL_BUILT_LAYOUT_PROGRAM;
  }
  // Beside the program under test, built for the same system.
  const std::filesystem::path program = program_path();
  return (program.parent_path() / ("quendal-layout" + program.extension().string())).string();
}

namespace {

// The command line that starts a program under test with these arguments.
std::vector<std::string> command_for(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> command;
  const std::string launcher = program_launcher();
  if (!launcher.empty()) {
    command.push_back(launcher);
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// In the child: everything of the options that is not a descriptor, then the exec.
[[noreturn]] void exec_program(std::vector<std::string>& command, const RunOptions& options) {
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) {
    _exit(127);
  }
  if (options.default_sigpipe) {
    std::signal(SIGPIPE, SIG_DFL);
  }
  for (const auto& [name, value] : options.environment) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<char*> argv;
  for (std::string& word : command) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void wait_for(pid_t pid, RunResult& result) {
  int status = 0;
  check(waitpid(pid, &status, 0) == pid, "waitpid");
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

bool testing_own_build() { return std::getenv("QUENDAL_PROGRAM") == nullptr; }

bool program_runs_on_windows() { return program_path().ends_with(".exe"); }

bool program_runs_under_node() { return program_path().ends_with(".js"); }

std::string as_printed(const std::string& text) {
  if (env_or("QUENDAL_CRLF", "0") != "1") {
    return text;
  }
  std::string converted;
  for (const char c : text) {
    if (c == '\n') {
      converted += '\r';
    }
    converted += c;
  }
  return converted;
}

void write_in_pieces(int fd, const std::string& data, std::size_t piece) {
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t size = piece == 0 ? data.size() - at : std::min(piece, data.size() - at);
    const ssize_t written = write(fd, data.data() + at, size);
    if (written <= 0) {
      return;  // the reader has gone
    }
    at += static_cast<std::size_t>(written);
    if (piece != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

RunResult run_quendal(const std::vector<std::string>& args, const RunOptions& options) {
  return run_command(command_for(program_path(), args), options);
}

RunResult run_layout(const std::vector<std::string>& args, const RunOptions& options) {
  return run_command(command_for(layout_program_path(), args), options);
}

RunResult run_command(std::vector<std::string> command, const RunOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not end the test

  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2];
  check(pipe2(out_pipe, O_CLOEXEC) == 0 && pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
  if (options.stderr_terminal) {
    // A pseudo-terminal in raw mode: its master is read as the error stream.
    check(openpty(&err_pipe[0], &err_pipe[1], nullptr, nullptr, nullptr) == 0, "openpty");
    termios mode{};
    if (tcgetattr(err_pipe[1], &mode) == 0) {
      cfmakeraw(&mode);
      tcsetattr(err_pipe[1], TCSANOW, &mode);
    }
    fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(err_pipe[1], F_SETFD, FD_CLOEXEC);
  } else {
    check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  }
  // Standard output into a file, or into a pipe whose reader has gone: the test reads no
  // standard output, and the pipe's read end is closed before the fork, so no reader is left.
  const bool out_elsewhere =
      !options.stdout_file.empty() || options.stdout_reader_gone || options.stdout_closed;
  if (out_elsewhere) {
    close(out_pipe[0]);
  }

  const pid_t pid = fork();
  check(pid >= 0, "fork");
  if (pid == 0) {
    if (options.stdin_closed) {
      close(STDIN_FILENO);
    } else {
      dup2(in_pipe[0], STDIN_FILENO);
    }
    if (options.stdout_closed) {
      close(STDOUT_FILENO);
    } else if (!options.stdout_file.empty()) {
      const int out = open(options.stdout_file.c_str(), O_WRONLY | O_CLOEXEC);
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
        _exit(127);
      }
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(options.merge_streams ? out_pipe[1] : err_pipe[1], STDERR_FILENO);
    exec_program(command, options);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.merge_streams) {
    close(err_pipe[0]);
  }

  std::thread feeder([&] {
    write_in_pieces(in_pipe[1], options.stdin_data, options.stdin_piece);
    close(in_pipe[1]);
  });
  RunResult result;
  drain(out_elsewhere ? -1 : out_pipe[0], options.merge_streams ? -1 : err_pipe[0], result);
  feeder.join();
  wait_for(pid, result);
  return result;
}

namespace {

RunResult run_on_terminal(std::vector<std::string> command, const RunOptions& options) {
  int err_pipe[2];
  check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  check(pid >= 0, "forkpty");
  if (pid == 0) {
    termios mode{};
    if (tcgetattr(STDOUT_FILENO, &mode) == 0) {
      cfmakeraw(&mode);  // the bytes as the program wrote them, with no CR added
      tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    exec_program(command, options);
  }
  close(err_pipe[1]);
  RunResult result;
  // The terminal reports an error rather than its end once the program has closed it.
  drain(terminal, err_pipe[0], result);
  wait_for(pid, result);
  return result;
}

}  // namespace

RunResult run_quendal_on_terminal(const std::vector<std::string>& args, const RunOptions& options) {
  return run_on_terminal(command_for(program_path(), args), options);
}

RunResult run_layout_on_terminal(const std::vector<std::string>& args, const RunOptions& options) {
  return run_on_terminal(command_for(layout_program_path(), args), options);
}

RunResult run_quendal_on_fifo(const TempDir& dir, const std::string& name, const std::string& data,
                              std::size_t piece) {
  const std::string fifo = dir.path() + "/" + name;
  check(mkfifo(fifo.c_str(), 0600) == 0, "mkfifo");
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the program to open it
    if (fd >= 0) {
      write_in_pieces(fd, data, piece);
      close(fd);
    }
  });
  RunResult result = run_quendal({name}, in_dir(dir.path()));
  writer.join();
  return result;
}

std::string read_fault_library() {
  const char* named = std::getenv("QUENDAL_READ_FAULT_LIBRARY");
  if (named != nullptr && *named != '\0') {
    return named;
  }
  return testing_own_build() ? QUENDAL_READ_FAULT_LIBRARY : "";
}

bool can_preload() { return !read_fault_library().empty(); }

const char* const cannot_preload =
    "the program takes no preload library: set QUENDAL_READ_FAULT_LIBRARY for a dynamic build";

RunOptions with_read_faults(const std::string& dir, const std::string& path) {
  RunOptions options = in_dir(dir);
  const char* launcher = std::getenv("QUENDAL_LAUNCHER");
  // qemu-user would preload the library into itself; QEMU_SET_ENV sets it for the program only.
  const bool under_qemu = launcher != nullptr && std::string_view(launcher).starts_with("qemu-");
  options.environment = {{under_qemu ? "QEMU_SET_ENV" : "LD_PRELOAD",
                          (under_qemu ? "LD_PRELOAD=" : "") + read_fault_library()},
                         {"READ_FAULT_FILE", path}};
  // A sanitized program wants its runtime first among the libraries; the fault library is there.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.environment.emplace_back(
      "ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  return options;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quendal-test-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string file = path_ + "/" + name;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "open fixture");
  write_in_pieces(fd, bytes, 0);
  close(fd);
  return file;
}
