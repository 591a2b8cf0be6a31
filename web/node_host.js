// SPDX-License-Identifier: MIT
// Module.host for the node build (see host_library.js): the real file system and the process's
// own descriptors, so that the WebAssembly program runs as the native one does: it opens the
// named file, reads a pipe or a FIFO as it comes, and writes its report to descriptors 1 and 2.
var Module = typeof Module != "undefined" ? Module : {};
(function () {
  var fs = require("fs");
  var tty = require("tty");
  // The C library's errno numbers by name, as the module itself gives them (host_exports.cpp).
  var errnos = null;
  function errno(name) {
    if (!errnos) errnos = JSON.parse(Module.UTF8ToString(Module._quendal_errno_table()));
    return errnos[name];
  }
  function failure(error) {
    return -(errno(error.code) || errno("EIO"));
  }
  Module.host = {
    errno: errno,
    open: function (path) {
      // node decodes the command line as UTF-8 and puts U+FFFD where bytes were not: that name
      // would be another file's. It is refused, and said why.
      if (path.indexOf("\ufffd") >= 0) {
        fs.writeSync(2, "quendal: the path holds bytes that are not UTF-8, which node cannot " +
          "hand on; the file is not opened\n");
        return -errno("EILSEQ");
      }
      try {
        return fs.openSync(path, fs.constants.O_RDONLY | fs.constants.O_NOCTTY);
      } catch (error) {
        return failure(error);
      }
    },
    read: function (fd, heap, at, size) {
      try {
        return fs.readSync(fd, heap, at, size, null);
      } catch (error) {
        return failure(error);
      }
    },
    write: function (fd, bytes) {
      for (;;) {
        try {
          return fs.writeSync(fd, bytes, 0, bytes.length);
        } catch (error) {
          // A descriptor that node made non-blocking: wait for the reader as a blocking write would.
          if (error.code !== "EAGAIN") return failure(error);
        }
      }
    },
    close: function (fd) {
      try {
        fs.closeSync(fd);
        return 0;
      } catch (error) {
        return failure(error);
      }
    },
    isTerminal: function (fd) {
      return tty.isatty(fd);
    },
  };
})();
