// SPDX-License-Identifier: MIT
// The program's entry point. The walk itself is quendal_main, so that a harness with a main of its
// own (the fuzzer) can link the same objects.
#include "quendal.h"

#ifdef _WIN32
// Arguments arrive as typed: the C runtime must not expand wildcards in them.
extern "C" {
int _dowildcard = 0;
}
#endif

int main(int argc, char** argv) { return quendal_main(argc, argv); }
