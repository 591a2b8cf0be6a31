// SPDX-License-Identifier: MIT
// The whole run of quendal behind the entry function, so that a harness can call it in-process.
#pragma once

// Walks the file named by argv[1] and prints its report; every call is a run of its own, with
// state of its own, as a new process would be. Returns the run's code (1, 0, -1, -2,
// -3, -4, or -5 when the report could not be written), which main() hands on as the exit status.
// On a terminal argv[1] is made printable in place after the open (see make_printable).
int quendal_main(int argc, char** argv);
