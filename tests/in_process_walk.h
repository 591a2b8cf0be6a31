// SPDX-License-Identifier: MIT
// The walk run in this process on a file, its standard output caught in another file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "quendal.h"

// Standard output sent to a file for the length of one walk, and put back afterwards.
struct WalkResult {
  int code;
  std::string out;
};

inline WalkResult walk_into(const std::string& path, const std::string& output,
                            const walk_resume* resume = nullptr,
                            const walk_observer* observer = nullptr) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int target = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || target < 0 || dup2(target, STDOUT_FILENO) < 0) {
    ADD_FAILURE() << "cannot redirect standard output to " << output;
    return {0, ""};
  }
  close(target);
  std::string argument = path;
  char program[] = "quendal";
  char* argv[] = {program, argument.data(), nullptr};
  const int code = resume == nullptr && observer == nullptr
                       ? quendal_main(2, argv)
                       : quendal_walk(2, argv, observer, resume);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  if (output == "/dev/full") {
    return {code, ""};  // reads as endless zeros
  }
  std::ifstream written(output, std::ios::binary);
  return {code, std::string(std::istreambuf_iterator<char>(written), {})};
}
