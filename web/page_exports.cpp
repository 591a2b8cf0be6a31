// SPDX-License-Identifier: MIT
// What the page calls in the walk's own objects: one walk of a file, as a command line naming it
// would start it, and the rule that decides what a terminal shows of a text.
#include "quendal.h"
#include "report.h"

extern "C" {

// Walks the file at path and returns the run's code; the report goes to descriptors 1 and 2.
int quendal_walk_file(char* path) {
  char program[] = "quendal";
  char* argv[] = {program, path, nullptr};
  return quendal_main(2, argv);
}

// make_printable on a zero-terminated text, in place.
void quendal_make_printable(char* text) { make_printable(text); }
}
