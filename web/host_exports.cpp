// SPDX-License-Identifier: MIT
// What the WebAssembly hosts (node_host.js, the page's worker) need of the C library they serve:
// its errno numbers by name, which are this build's own (musl's numbering), so that no host
// copies them by hand.
#include <cerrno>
#include <cstdio>

namespace {

struct errno_name {
  const char* name;
  int number;
};

// Every errno a host gives for a failed open, read, write, ioctl or seek.
constexpr errno_name host_errnos[] = {
    {"EACCES", EACCES},
    {"EAGAIN", EAGAIN},
    {"EBADF", EBADF},
    {"EFBIG", EFBIG},
    {"EILSEQ", EILSEQ},
    {"EINVAL", EINVAL},
    {"EIO", EIO},
    {"EISDIR", EISDIR},
    {"ELOOP", ELOOP},
    {"EMFILE", EMFILE},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENODEV", ENODEV},
    {"ENOENT", ENOENT},
    {"ENOSPC", ENOSPC},
    {"ENOTDIR", ENOTDIR},
    {"ENOTTY", ENOTTY},
    {"ENXIO", ENXIO},
    {"EPERM", EPERM},
    {"EPIPE", EPIPE},
    {"EROFS", EROFS},
    {"ESPIPE", ESPIPE},
    {"ETIMEDOUT", ETIMEDOUT},
};

}  // namespace

extern "C" {

// {"EACCES":2,...}, made once.
const char* quendal_errno_table() {
  static char json[1024];
  if (json[0] == '\0') {
    int used = std::snprintf(json, sizeof json, "{");
    for (const errno_name& entry : host_errnos) {
      used += std::snprintf(json + used, sizeof json - static_cast<std::size_t>(used),
                            "%s\"%s\":%d", used > 1 ? "," : "", entry.name, entry.number);
    }
    std::snprintf(json + used, sizeof json - static_cast<std::size_t>(used), "}");
  }
  return json;
}
}
