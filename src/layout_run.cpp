// SPDX-License-Identifier: MIT
#include "layout_run.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "exit_status.h"
#include "files.h"
#include "layout_report.h"
#include "report.h"

#ifndef QUENDAL_VERSION
#define QUENDAL_VERSION "unknown"
#endif

namespace {

constexpr int jobs_max = 256;
constexpr int ext_max = 16;
// A file's report is handed on once it holds this much, and a worker whose file is not yet due
// waits when its report holds the second amount: memory stays bounded whatever the files hold.
constexpr std::size_t spill_bytes = std::size_t{64} * 1024;
constexpr std::size_t waiting_report_max = std::size_t{4} * 1024 * 1024;
constexpr std::size_t slots_a_worker = 64;
// How many files the folder walk hands over at once, and a worker takes at most.
constexpr int batch_max = 32;
constexpr std::uint64_t take_max = 8;

struct options {
  int jobs = 0;  // 0: one per processor
  bool json = false;
  bool full = false;
  bool follow = false;
  const char* exts[ext_max] = {};
  int ext_count = 0;
  int first_operand = 0;
  int operand_count = 0;
};

void print_usage(std::FILE* stream) {
  std::fprintf(
      stream,
      "usage: quendal-layout [OPTION]... FILE|DIR...\n"
      "Tells whether each RIFF WAVE file is sound, every fault with its byte, and where\n"
      "quendal's walk leaves the file's chunks and why. A folder is checked with\n"
      "everything in it.\n"
      "\n"
      "  -j, --jobs N    check N files at once (default: one for each processor)\n"
      "      --json      one JSON object for each file, then a summary (JSON Lines)\n"
      "      --full      the full report of every file, not one line for each\n"
      "      --ext EXT   in folders, check only files whose names end in .EXT (any case);\n"
      "                  give it again, or EXT,EXT, for more\n"
      "  -L, --follow    follow symbolic links inside folders\n"
      "      --help      show this and stop\n"
      "      --version   show the version and stop\n"
      "\n"
      "One FILE gets its full report; more files or a folder get a line each and the\n"
      "totals. Exit status:\n");
  for (const exit_status_meaning& status : layout_statuses) {
    std::fprintf(stream, "  %d  %s\n", status.status, status.meaning);
  }
}

int usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "quendal-layout: %s%s\n", what, argument);
  std::fprintf(stderr, "Try 'quendal-layout --help' for more.\n");
  return layout_status::usage;
}

bool add_exts(options& chosen, char* list) {
  for (char* ext = list; ext != nullptr && *ext != '\0';) {
    char* comma = std::strchr(ext, ',');
    if (comma != nullptr) {
      *comma = '\0';
    }
    if (chosen.ext_count == ext_max) {
      return false;
    }
    chosen.exts[chosen.ext_count++] = *ext == '.' ? ext + 1 : ext;
    ext = comma != nullptr ? comma + 1 : nullptr;
  }
  return true;
}

// The value of -j: -1 when it stands, or the usage status.
int set_jobs(const char* value, options& chosen) {
  char* end = nullptr;
  const long jobs = std::strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || jobs < 1 || jobs > jobs_max) {
    return usage_error("the number of jobs must be 1 to 256, not ", value);
  }
  chosen.jobs = static_cast<int>(jobs);
  return -1;
}

// The option at argv[at], at moved past its value: -1 to go on, or the status to stop with
// (--help and --version stop there, having printed).
int take_option(int argc, char** argv, int& at, options& chosen) {
  const char* word = argv[at];
  const bool has_value = std::strcmp(word, "-j") == 0 || std::strcmp(word, "--jobs") == 0 ||
                         std::strcmp(word, "--ext") == 0;
  if (has_value && at + 1 >= argc) {
    return usage_error("a value is missing after ", word);
  }
  if (std::strcmp(word, "--help") == 0) {
    print_usage(stdout);
    return flush_stdout() == 0 ? layout_status::sound : layout_status::unreadable;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("quendal-layout %s\n", QUENDAL_VERSION);
    return flush_stdout() == 0 ? layout_status::sound : layout_status::unreadable;
  }
  if (std::strcmp(word, "--json") == 0) {
    chosen.json = true;
  } else if (std::strcmp(word, "--full") == 0) {
    chosen.full = true;
  } else if (std::strcmp(word, "-L") == 0 || std::strcmp(word, "--follow") == 0) {
    chosen.follow = true;
  } else if (std::strcmp(word, "--ext") == 0) {
    if (!add_exts(chosen, argv[++at])) {
      return usage_error("too many extensions in --ext", "");
    }
  } else if (has_value || std::strncmp(word, "-j", 2) == 0) {
    return set_jobs(has_value ? argv[++at] : word + 2, chosen);
  } else {
    return usage_error("unknown option ", word);
  }
  return -1;
}

// Reads the options; returns -1 to go on, or the status to end with.
int parse(int argc, char** argv, options& chosen) {
  int at = 1;
  for (; at < argc; ++at) {
    const char* word = argv[at];
    if (std::strcmp(word, "--") == 0) {
      ++at;
      break;
    }
    if (word[0] != '-' || word[1] == '\0') {
      break;
    }
    const int stop = take_option(argc, argv, at, chosen);
    if (stop >= 0) {
      return stop;
    }
  }
  chosen.first_operand = at;
  chosen.operand_count = argc - at;
  if (chosen.operand_count == 0) {
    return usage_error("no FILE or DIR given", "");
  }
  return -1;
}

bool name_has_ext(const options& chosen, const char* name) {
  if (chosen.ext_count == 0) {
    return true;
  }
  const std::size_t length = std::strlen(name);
  for (int i = 0; i < chosen.ext_count; ++i) {
    const char* ext = chosen.exts[i];
    const std::size_t ext_length = std::strlen(ext);
    if (length > ext_length && name[length - ext_length - 1] == '.') {
      bool same = true;
      for (std::size_t c = 0; c < ext_length && same; ++c) {
        const auto lower = [](char byte) {
          return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
        };
        same = lower(name[length - ext_length + c]) == lower(ext[c]);
      }
      if (same) {
        return true;
      }
    }
  }
  return false;
}

// The file a worker reads: its descriptor and size.
struct open_source {
  int fd;
  std::int64_t size;
};

int read_source(void* context, std::int64_t offset, unsigned char* into, int size) {
  return read_file_at(static_cast<open_source*>(context)->fd, offset, into, size);
}

std::int64_t source_data_from(void* context, std::int64_t offset) {
  const auto& file = *static_cast<open_source*>(context);
  return data_from(file.fd, offset, file.size);
}

// ---- The run ------------------------------------------------------------------------------

// A file on its way: queued, checked by a worker, then written in its turn.
enum class slot_state : std::uint8_t { free, queued, running, done };

struct slot {
  slot_state state = slot_state::free;
  std::uint64_t number = 0;  // its place in the run's order
  out_buffer path;           // zero-terminated
  int failed = 0;            // an errno found before the file was queued (a folder unlisted)
  const char* failed_what = "";
  out_buffer report;  // the file's report, as far as it is not written yet
  run_totals totals;  // what it adds to the run's
};

class run;

// What a worker thread is started with. Its members are read through a structured binding,
// which cppcheck does not follow.
struct worker_context {
  run* owner;  // cppcheck-suppress unusedStructMember
  slot* file;  // cppcheck-suppress unusedStructMember
};

class run {
 public:
  run(const options& chosen, report_form form, bool terminal, bool totals)
      : options_(chosen), form_(form), terminal_(terminal), with_totals_(totals) {}
  ~run() {
    for (std::uint64_t i = 0; i < slot_count_; ++i) {
      slots_[i].~slot();
    }
    std::free(slots_);  // NOLINT(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
    pthread_mutex_destroy(&lock_);
    pthread_cond_destroy(&work_);
    pthread_cond_destroy(&turn_);
    pthread_cond_destroy(&room_);
  }
  run(const run&) = delete;
  run& operator=(const run&) = delete;
  run(run&&) = delete;
  run& operator=(run&&) = delete;

  int go(char** operands, int count);

 private:
  static void* work(void* self);
  static void spill(void* context, out_buffer& report);
  void check_file(slot& file, read_cache& cache);
  void submit(const char* path, std::size_t length, int failed = 0, const char* what = "");
  void walk_operand(const char* path);
  void walk_directory(out_buffer& path, int depth);
  void take_entry(out_buffer& path, const char* name, path_kind kind, int depth);
  [[nodiscard]] bool is_loop_or_too_deep(const directory_id& id) const;
  void write_in_order();
  void unlock_and_wake();
  void flush_batch();
  void write(const char* bytes, std::size_t count);
  void note_skipped() { ++skipped_; }
  void show_progress(bool last);
  void wait(pthread_cond_t& condition);

  const options& options_;
  report_form form_;
  bool terminal_;
  bool with_totals_;
  int jobs_ = 1;
  int workers_ = 0;
  pthread_t threads_[jobs_max] = {};
  slot* slots_ = nullptr;
  std::uint64_t slot_count_ = 0;

  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work_ = PTHREAD_COND_INITIALIZER;  // a file is queued, or the run is over
  pthread_cond_t turn_ = PTHREAD_COND_INITIALIZER;  // a file was written: another's turn
  pthread_cond_t room_ = PTHREAD_COND_INITIALIZER;  // half the slots are free, or all are
  std::uint64_t submitted_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t written_ = 0;  // the next file whose report is due
  bool submitting_ = true;
  // Threads asleep on work_ and on turn_: nobody is woken who does not sleep, and the folder
  // walk, once the slots are full, sleeps until half of them are free again, so that threads
  // do not wake each other for every file.
  int idle_workers_ = 0;
  int waiting_for_turn_ = 0;
  bool writing_ = false;  // a thread writes reports in order; others leave it to that one
  bool waiting_for_room_ = false;
  // Wakes owed once the lock is let go: a thread woken while the lock is held would only wait
  // for it.
  bool wake_turn_ = false;
  bool wake_room_ = false;
  int write_error_ = 0;
  run_totals totals_;
  std::int64_t skipped_ = 0;  // counted by the thread that walks the folders alone

  // Progress on a terminal, for a run of more than a second.
  bool progress_ = false;
  bool progress_shown_ = false;
  std::time_t started_ = 0;
  std::time_t progress_at_ = 0;

  // Files found by the folder walk and not yet handed to the workers.
  struct batch_entry {
    std::size_t path_at;
    int failed;
    const char* failed_what;
  };
  batch_entry batch_[batch_max] = {};
  int batch_count_ = 0;
  out_buffer batch_paths_;

  // Folders on the way down, to tell a loop of followed links.
  directory_id ancestors_[256] = {};
  int depth_ = 0;
};

void run::wait(pthread_cond_t& condition) {
  if (!progress_) {
    pthread_cond_wait(&condition, &lock_);
    return;
  }
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += 200L * 1000 * 1000;
  if (until.tv_nsec >= 1000L * 1000 * 1000) {
    until.tv_nsec -= 1000L * 1000 * 1000;
    ++until.tv_sec;
  }
  pthread_cond_timedwait(&condition, &lock_, &until);
  show_progress(false);
}

// "1234 files checked" on standard error, rewritten in place; called with the lock held.
void run::show_progress(bool last) {
  const std::time_t now = std::time(nullptr);
  if (!last && (now - started_ < 1 || now == progress_at_)) {
    return;
  }
  progress_at_ = now;
  if (last) {
    if (progress_shown_) {
      std::fprintf(stderr, "\r%60s\r", "");
    }
    return;
  }
  progress_shown_ = true;
  std::fprintf(stderr, "\r%llu files checked", static_cast<unsigned long long>(written_));
  if (!submitting_) {
    std::fprintf(stderr, " of %llu", static_cast<unsigned long long>(submitted_));
  }
}

// Writes report bytes to standard output, unless a write already failed.
void run::write(const char* bytes, std::size_t count) {
  if (write_error_ == 0 && count > 0) {
    write_error_ = write_stdout(bytes, count);
  }
}

// Writes the reports that are due, in order; called with the lock held, by a thread that
// finished a file. One thread at a time writes: it lets the lock go while it writes, and
// another that comes meanwhile leaves the writing to it.
void run::unlock_and_wake() {
  const bool turn = wake_turn_;
  const bool room = wake_room_;
  wake_turn_ = false;
  wake_room_ = false;
  pthread_mutex_unlock(&lock_);
  if (turn) {
    pthread_cond_broadcast(&turn_);
  }
  if (room) {
    pthread_cond_signal(&room_);
  }
}

void run::write_in_order() {
  if (writing_) {
    return;
  }
  writing_ = true;
  while (written_ < submitted_) {
    slot& due = slots_[written_ % slot_count_];
    if (due.state != slot_state::done) {
      break;
    }
    pthread_mutex_unlock(&lock_);
    write(due.report.data(), due.report.size());
    pthread_mutex_lock(&lock_);
    due.report.clear();
    totals_.add(due.totals);
    due.state = slot_state::free;
    ++written_;
    wake_turn_ = wake_turn_ || waiting_for_turn_ > 0;
    wake_room_ =
        wake_room_ ||
        (waiting_for_room_ && (submitted_ - written_ <= slot_count_ / 2 || written_ == submitted_));
  }
  writing_ = false;
}

// A report that grows large: the worker of the file that is due writes it out at once; others
// keep theirs until it reaches waiting_report_max, then wait for their turn.
void run::spill(void* context, out_buffer& report) {
  auto& [owner, file] = *static_cast<worker_context*>(context);
  pthread_mutex_lock(&owner->lock_);
  while (owner->written_ != file->number && report.size() >= waiting_report_max) {
    ++owner->waiting_for_turn_;
    pthread_cond_wait(&owner->turn_, &owner->lock_);
    --owner->waiting_for_turn_;
  }
  const bool due = owner->written_ == file->number;
  pthread_mutex_unlock(&owner->lock_);
  if (due) {
    owner->write(report.data(), report.size());
    report.clear();
  }
}

void run::check_file(slot& file, read_cache& cache) {
  worker_context context{this, &file};
  file.report.set_spill(spill, &context, spill_bytes);
  file.totals = run_totals{};
  file_facts facts;
  facts.path = file.path.data();
  facts.terminal = terminal_;
  opened_file opened;
  const char* what = "";
  const int error = file.failed != 0 ? file.failed : open_regular_file(facts.path, opened, what);
  if (file.failed != 0) {
    what = file.failed_what;
  }
  if (error != 0) {
    report_unreadable(facts, form_, what, error, file.report);
    ++file.totals.files;
    ++file.totals.unreadable;
  } else {
    facts.size = opened.size;
    open_source file_source{opened.fd, opened.size};
    const byte_source source{read_source, &file_source, opened.size, source_data_from};
    inspection result;
    if (report_file(source, cache, facts, form_, file.report, result) != 0) {
      ++file.totals.files;
      ++file.totals.unreadable;
    } else {
      file.totals.add(result);
    }
    close_file(opened.fd);
  }
  if (form_ == report_form::full && options_.operand_count > 1) {
    file.report.add('\n');
  }
  file.report.set_spill(nullptr, nullptr, 0);
}

void* run::work(void* self) {
  auto& owner = *static_cast<run*>(self);
  own_file_table();  // it opens and closes its own files; the streams it writes were open before
  // Each worker's own cache of the file it reads, too large for a thread's stack everywhere.
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
  auto* cache = static_cast<read_cache*>(std::malloc(sizeof(read_cache)));
  if (cache == nullptr) {
    std::abort();
  }
  pthread_mutex_lock(&owner.lock_);
  for (;;) {
    while (owner.taken_ == owner.submitted_ && owner.submitting_) {
      if (owner.wake_turn_ || owner.wake_room_) {
        owner.unlock_and_wake();  // what is owed, before this worker sleeps
        pthread_mutex_lock(&owner.lock_);
        continue;
      }
      ++owner.idle_workers_;
      pthread_cond_wait(&owner.work_, &owner.lock_);
      --owner.idle_workers_;
    }
    if (owner.taken_ == owner.submitted_) {
      break;
    }
    // A few files at once, a fair share of what is queued: the lock is taken less often.
    const std::uint64_t queued = owner.submitted_ - owner.taken_;
    const std::uint64_t share = queued / static_cast<std::uint64_t>(owner.jobs_);
    const std::uint64_t count = share < 1 ? 1 : (share > take_max ? take_max : share);
    const std::uint64_t first = owner.taken_;
    owner.taken_ += count;
    for (std::uint64_t number = first; number < first + count; ++number) {
      owner.slots_[number % owner.slot_count_].state = slot_state::running;
    }
    owner.unlock_and_wake();
    for (std::uint64_t number = first; number < first + count; ++number) {
      slot& file = owner.slots_[number % owner.slot_count_];
      owner.check_file(file, *cache);
      // Each file is done as soon as it is: a later one of the same few may wait for its turn.
      pthread_mutex_lock(&owner.lock_);
      file.state = slot_state::done;
      owner.write_in_order();
      if (number + 1 < first + count) {
        owner.unlock_and_wake();
      }
    }
  }
  owner.unlock_and_wake();
  std::free(cache);  // NOLINT(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
  return nullptr;
}

// Queues a file. Files go to the workers in batches, so that the folder walk takes the lock once
// for many of them.
void run::submit(const char* path, std::size_t length, int failed, const char* what) {
  batch_entry& entry = batch_[batch_count_++];
  entry.path_at = batch_paths_.size();
  entry.failed = failed;
  entry.failed_what = what;
  batch_paths_.add(path, length);
  batch_paths_.add('\0');
  if (batch_count_ == batch_max) {
    flush_batch();
  }
}

// Hands the batch to the workers, waiting for free slots; starts another worker while there are
// fewer than asked.
void run::flush_batch() {
  if (batch_count_ == 0) {
    return;
  }
  pthread_mutex_lock(&lock_);
  if (submitted_ - written_ + static_cast<std::uint64_t>(batch_count_) > slot_count_) {
    waiting_for_room_ = true;
    while (submitted_ - written_ > slot_count_ / 2) {
      wait(room_);
    }
    waiting_for_room_ = false;
  }
  for (int i = 0; i < batch_count_; ++i) {
    const batch_entry& entry = batch_[i];
    slot& file = slots_[submitted_ % slot_count_];
    file.path.clear();
    file.path.add(batch_paths_.data() + entry.path_at);
    file.path.add('\0');
    file.number = submitted_++;
    file.failed = entry.failed;
    file.failed_what = entry.failed_what;
    file.state = slot_state::queued;
  }
  batch_count_ = 0;
  batch_paths_.clear();
  const bool wake_workers = idle_workers_ > 0;
  const auto wanted = static_cast<int>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(jobs_), submitted_ - written_));
  pthread_mutex_unlock(&lock_);
  if (wake_workers) {
    pthread_cond_broadcast(&work_);
  }
  while (workers_ < wanted && pthread_create(&threads_[workers_], nullptr, work, this) == 0) {
    ++workers_;
  }
}

// NOLINTNEXTLINE(misc-no-recursion): a folder tree, at most as deep as ancestors_ holds
void run::walk_directory(out_buffer& path, int depth) {
  name_list names;
  const int error = names.read(path.data());
  if (error != 0) {
    submit(path.data(), path.size() - 1, error, "cannot list");
    return;
  }
  const std::size_t base = path.size() - 1;  // without the zero
  for (std::size_t i = 0; i < names.count(); ++i) {
    path.truncate(base);
    if (base > 0 && !ends_a_folder_name(path.data()[base - 1])) {
      path.add(path_separator);
    }
    path.add(names.name(i));
    path.add('\0');
    take_entry(path, names.name(i), names.kind(i), depth);
  }
}

// One entry of a folder, at path: a file to check, a folder to walk, or what is skipped. The
// directory says what most entries are; the system is asked only where it does not, or where a
// link is to be followed, or a folder's place is needed to tell a loop of links.
// NOLINTNEXTLINE(misc-no-recursion): a folder tree, at most as deep as ancestors_ holds
void run::take_entry(out_buffer& path, const char* name, path_kind kind, int depth) {
  directory_id id;
  const bool ask =
      kind == path_kind::missing ||
      (options_.follow && (kind == path_kind::symbolic_link || kind == path_kind::directory));
  if (ask && kind_of(path.data(), options_.follow, kind, id) != 0) {
    submit(path.data(), path.size() - 1);
    return;
  }
  if (kind == path_kind::regular) {
    if (name_has_ext(options_, name)) {
      submit(path.data(), path.size() - 1);
    }
  } else if (kind == path_kind::directory && !is_loop_or_too_deep(id)) {
    ancestors_[depth_++] = id;
    walk_directory(path, depth + 1);
    --depth_;
  } else {
    note_skipped();  // a loop of links, a link not followed, a FIFO, a device
  }
}

// A folder already on the way down (only followed links make loops, so without them a folder's
// place is not asked), or one deeper than ancestors_ holds.
bool run::is_loop_or_too_deep(const directory_id& id) const {
  for (int up = 0; options_.follow && up < depth_; ++up) {
    if (ancestors_[up].device == id.device && ancestors_[up].inode == id.inode) {
      return true;
    }
  }
  return depth_ == static_cast<int>(sizeof ancestors_ / sizeof ancestors_[0]);
}

void run::walk_operand(const char* path) {
  path_kind kind = path_kind::missing;
  directory_id id;
  if (kind_of(path, true, kind, id) == 0 && kind == path_kind::directory) {
    out_buffer walked;
    walked.add(path);
    walked.add('\0');
    depth_ = 0;
    ancestors_[depth_++] = id;
    walk_directory(walked, 0);
    return;
  }
  submit(path, std::strlen(path));  // a file, or what the check tells is none
}

int run::go(char** operands, int count) {
  jobs_ = options_.jobs > 0 ? options_.jobs : processor_count();
  jobs_ = jobs_ < 1 ? 1 : (jobs_ > jobs_max ? jobs_max : jobs_);
  // Files queued or waiting for their turn, for each worker: enough that threads seldom wait for
  // each other, and that every worker is busy while one writes a long report.
  const std::size_t slots = static_cast<std::size_t>(jobs_) * slots_a_worker;
  // NOLINTNEXTLINE(cppcoreguidelines-no-malloc, cppcoreguidelines-owning-memory)
  slots_ = static_cast<slot*>(std::malloc(slots * sizeof(slot)));
  if (slots_ == nullptr) {
    std::abort();
  }
  for (; slot_count_ < slots; ++slot_count_) {
    new (&slots_[slot_count_]) slot();
  }
  progress_ = stderr_is_terminal() && !terminal_;
  started_ = std::time(nullptr);

  for (int i = 0; i < count; ++i) {
    walk_operand(operands[i]);
  }
  flush_batch();
  pthread_mutex_lock(&lock_);
  submitting_ = false;
  pthread_cond_broadcast(&work_);
  waiting_for_room_ = true;
  while (written_ < submitted_) {
    wait(room_);
  }
  waiting_for_room_ = false;
  show_progress(true);
  pthread_mutex_unlock(&lock_);
  for (int i = 0; i < workers_; ++i) {
    pthread_join(threads_[i], nullptr);
  }

  totals_.skipped = skipped_;
  if (with_totals_) {
    out_buffer totals;
    report_totals(totals_, options_.json ? report_form::json : report_form::summary, totals);
    write(totals.data(), totals.size());
  }
  if (write_error_ == 0) {
    write_error_ = flush_stdout();
  }
  if (write_error_ != 0) {
    std::fprintf(stderr, "quendal-layout: cannot write: %s\n", std::strerror(write_error_));
    return layout_status::unreadable;
  }
  if (totals_.unreadable > 0) {
    return layout_status::unreadable;
  }
  return totals_.not_sound > 0 ? layout_status::not_sound : layout_status::sound;
}

}  // namespace

int layout_main(int argc, char** argv) {
  options chosen;
  const int ended = parse(argc, argv, chosen);
  if (ended >= 0) {
    return ended;
  }
  // One file: its full report. More, or a folder: a line each, unless --full.
  bool one_file = chosen.operand_count == 1;
  if (one_file) {
    path_kind kind = path_kind::missing;
    directory_id id;
    one_file =
        kind_of(argv[chosen.first_operand], true, kind, id) != 0 || kind != path_kind::directory;
  }
  const report_form form = chosen.json               ? report_form::json
                           : chosen.full || one_file ? report_form::full
                                                     : report_form::summary;
  const bool terminal = !chosen.json && stdout_is_terminal();
  run checks(chosen, form, terminal, chosen.json || !one_file);
  return checks.go(argv + chosen.first_operand, chosen.operand_count);
}
