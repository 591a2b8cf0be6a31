// SPDX-License-Identifier: MIT
// The documentation says what the programs do. The README's and the manuals' exit statuses and
// checks are the programs' own tables, word for word and none left out or added, and every
// example in them, run from the source folder, prints what it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "checks.h"
#include "exit_status.h"
#include "program_runner.h"

namespace {

const std::string source_dir = QUENDAL_SOURCE_DIR;

std::string read_text(const std::string& path) {
  std::ifstream in(source_dir + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A meaning as a sentence of its own: capitalised, with its full stop.
std::string sentence(std::string meaning) {
  meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
  return meaning + ".";
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A manual's line as it reads: the escapes the manuals use undone.
std::string from_troff(std::string line) {
  replace_all(line, "\\-", "-");
  replace_all(line, "\\ ", " ");
  replace_all(line, "\\(dq", "\"");
  replace_all(line, "\\(aq", "'");
  replace_all(line, "\\&", "");
  replace_all(line, "\\e", "\\");
  return line;
}

// The text of the manual's entry tagged so (a .TP's tag line): its text lines, joined with blanks,
// up to the next request. Empty when there is no such entry.
std::string entry(const std::vector<std::string>& manual, const std::string& tag) {
  for (std::size_t i = 0; i < manual.size(); ++i) {
    if (manual[i] == tag && i > 0 && manual[i - 1] == ".TP") {
      std::string text;
      for (std::size_t j = i + 1; j < manual.size() && manual[j].rfind('.', 0) != 0; ++j) {
        if (!text.empty()) {
          text += ' ';
        }
        text += from_troff(manual[j]);
      }
      return text;
    }
  }
  return "";
}

std::size_t count_matching(const std::vector<std::string>& lines, const std::regex& pattern) {
  std::size_t count = 0;
  for (const std::string& line : lines) {
    count += std::regex_match(line, pattern) ? 1 : 0;
  }
  return count;
}

const std::vector<std::string> manuals = {"docs/quendal.1.in", "docs/quendal-layout.1.in"};

TEST(Docs, TheWalksExitStatusesAreTheProgramsOwn) {
  const std::vector<std::string> readme = lines_of(read_text("README.md"));
  const std::vector<std::string> manual = lines_of(read_text("docs/quendal.1.in"));
  for (const exit_status_meaning& code : walk_codes) {
    const int status = code.status & 0xFF;
    const std::string row = "| " + std::to_string(status) + " | " + std::to_string(code.status) +
                            " | " + code.meaning + " |";
    EXPECT_NE(std::find(readme.begin(), readme.end(), row), readme.end()) << row;
    const std::string tag = code.status >= 0 ? ".B " + std::to_string(code.status)
                                             : ".BR \\-" + std::to_string(-code.status) + " \" (" +
                                                   std::to_string(status) + ")\"";
    EXPECT_EQ(entry(manual, tag).rfind(sentence(code.meaning), 0), 0U)
        << tag << ": " << entry(manual, tag);
  }
  EXPECT_EQ(count_matching(readme, std::regex(R"(\| \d+ \| -?\d+ \| .* \|)")),
            std::size(walk_codes));
}

TEST(Docs, TheLayoutsExitStatusesAreTheProgramsOwn) {
  const std::vector<std::string> readme = lines_of(read_text("README.md"));
  const std::vector<std::string> manual = lines_of(read_text("docs/quendal-layout.1.in"));
  for (const exit_status_meaning& status : layout_statuses) {
    const std::string row = "| " + std::to_string(status.status) + " | " + status.meaning + " |";
    EXPECT_NE(std::find(readme.begin(), readme.end(), row), readme.end()) << row;
    EXPECT_EQ(entry(manual, ".B " + std::to_string(status.status)), sentence(status.meaning));
  }
  EXPECT_EQ(count_matching(readme, std::regex(R"(\| \d \| [^|]* \|)")), std::size(layout_statuses));
}

TEST(Docs, EveryCheckIsDocumentedWordForWord) {
  const std::vector<std::string> readme = lines_of(read_text("README.md"));
  const std::regex readme_row(R"(\| [A-Z0-9_]+ \| (error|warning|info) \| .* \|)");
  const std::regex manual_tag(R"re(\.BR [A-Z0-9_]+ " \((error|warning|info)\)")re");
  EXPECT_EQ(count_matching(readme, readme_row), static_cast<std::size_t>(check_count));
  for (const std::string& name : manuals) {
    const std::vector<std::string> manual = lines_of(read_text(name));
    EXPECT_EQ(count_matching(manual, manual_tag), static_cast<std::size_t>(check_count)) << name;
    for (int i = 0; i < check_count; ++i) {
      const check_rule& rule = rule_of(static_cast<check>(i));
      const std::string tag =
          std::string(".BR ") + rule.code + " \" (" + severity_name(rule.level) + ")\"";
      EXPECT_EQ(entry(manual, tag), rule.meaning) << name << ": " << rule.code;
    }
  }
  for (int i = 0; i < check_count; ++i) {
    const check_rule& rule = rule_of(static_cast<check>(i));
    const std::string row = std::string("| ") + rule.code + " | " + severity_name(rule.level) +
                            " | " + rule.meaning + " |";
    EXPECT_NE(std::find(readme.begin(), readme.end(), row), readme.end()) << row;
  }
}

// An example: a command line and the output it shows.
struct example {
  std::string where;
  std::vector<std::string> command;
  std::string output;
};

// A line "$ quendal ..." or "$ quendal-layout ..." whose arguments are plain words (no pipe, no
// redirection, no quoting) starts an example; its output runs to the next "$ " line or the end
// of the block.
bool plain_command(const std::string& line, std::vector<std::string>& command) {
  static const std::regex form(R"(\$ (quendal|quendal-layout)( [A-Za-z0-9_./,-]+)*)");
  if (!std::regex_match(line, form)) {
    return false;
  }
  command.clear();
  std::istringstream words(line.substr(2));
  for (std::string word; words >> word;) {
    command.push_back(word);
  }
  return true;
}

// The examples of blocks that open and close with these lines.
std::vector<example> examples_in(const std::string& name, const std::string& open,
                                 const std::string& close, bool troff) {
  std::vector<example> found;
  bool in_block = false;
  example* current = nullptr;
  for (const std::string& raw : lines_of(read_text(name))) {
    const std::string line = troff ? from_troff(raw) : raw;
    if (!in_block) {
      in_block = raw == open;
      continue;
    }
    if (raw == close || line.rfind("$ ", 0) == 0) {
      current = nullptr;
    }
    if (raw == close) {
      in_block = false;
      continue;
    }
    std::vector<std::string> command;
    if (plain_command(line, command)) {
      found.push_back({name, command, ""});
      current = &found.back();
    } else if (current != nullptr) {
      current->output += line + "\n";
    }
  }
  return found;
}

TEST(Docs, EveryExamplePrintsWhatItShows) {
  std::vector<example> all = examples_in("README.md", "```", "```", false);
  EXPECT_GE(all.size(), 4U) << "the README's examples";
  for (const std::string& name : manuals) {
    const std::vector<example> found = examples_in(name, ".nf", ".fi", true);
    EXPECT_GE(found.size(), 1U) << name;
    all.insert(all.end(), found.begin(), found.end());
  }
  for (const example& shown : all) {
    const std::vector<std::string> args(shown.command.begin() + 1, shown.command.end());
    const RunResult result = shown.command[0] == "quendal" ? run_quendal(args, in_dir(source_dir))
                                                           : run_layout(args, in_dir(source_dir));
    EXPECT_EQ(result.out, shown.output) << shown.where << ": $ " << shown.command[0] << " ...";
  }
}

}  // namespace
