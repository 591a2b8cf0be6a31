// SPDX-License-Identifier: MIT
// One run of quendal-layout: its command line, the files and folders it names, the files checked
// on as many threads as asked, and their reports written in the order of the command line and,
// inside a folder, of the names, whatever the number of threads.
#pragma once

// Runs quendal-layout with these arguments (argv[0] is the program's name; paths are bytes, UTF-8
// on Windows) and returns its exit status.
int layout_main(int argc, char** argv);
