// SPDX-License-Identifier: MIT
// The exit statuses of both programs and what each means, written once: the programs, their
// --help, the page and the documentation take them from here, and a test holds the README and
// the manuals against these tables.
#pragma once

struct exit_status_meaning {
  int status;
  const char* meaning;
};

// quendal's return codes: the exit status, and the "return code=" of its closing report. Where
// the system's status is 8 bits wide, -1 arrives as 255, -5 as 251.
namespace walk_code {
constexpr int walked = 1;
constexpr int usage = 0;
constexpr int cannot_open = -1;
constexpr int riff_header_rejected = -2;
constexpr int format_rejected = -3;
constexpr int read_failed = -4;
constexpr int write_failed = -5;
}  // namespace walk_code

inline constexpr exit_status_meaning walk_codes[] = {
    {walk_code::walked, "the walk read the file to its end and reported it"},
    {walk_code::usage, "usage: no path, or more than one"},
    {walk_code::cannot_open,
     "the file could not be opened (nothing is printed but the closing report)"},
    {walk_code::riff_header_rejected, "the RIFF header is short or not RIFF"},
    {walk_code::format_rejected, "the format chunk is short or not \"fmt \""},
    {walk_code::read_failed,
     "a read of the file failed after the format chunk: the report stops there"},
    {walk_code::write_failed,
     "the report could not be written (full disk, closed pipe); the closing report inside it "
     "still says the walk's own code"},
};

// quendal-layout's exit statuses.
namespace layout_status {
constexpr int sound = 0;
constexpr int not_sound = 1;
constexpr int usage = 2;
constexpr int unreadable = 3;
}  // namespace layout_status

inline constexpr exit_status_meaning layout_statuses[] = {
    {layout_status::sound, "every file is sound (warnings allowed)"},
    {layout_status::not_sound,
     "a file is not sound: it has errors, or it is no RIFF WAVE file at all"},
    {layout_status::usage, "usage: an unknown option, a missing value, or no FILE or DIR"},
    {layout_status::unreadable,
     "a file could not be opened or read, or the output could not be written (wins over 1)"},
};
