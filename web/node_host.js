// SPDX-License-Identifier: MIT
// Module.host for the node build (see host_library.js): the real file system and the process's
// own descriptors, so that the WebAssembly program runs as the native one does: it opens the
// named file, reads a pipe or a FIFO as it comes, and writes its report to descriptors 1 and 2.
var Module = typeof Module != "undefined" ? Module : {};
(function () {
  var fs = require("fs");
  var tty = require("tty");
  // node's error codes in the C library's errno numbering (musl's, as this build has it).
  var errnos = {
    EACCES: 2, EAGAIN: 6, EBADF: 8, EFBIG: 22, EINVAL: 28, EIO: 29, EISDIR: 31, ELOOP: 32,
    EMFILE: 33, ENAMETOOLONG: 37, ENODEV: 43, ENOENT: 44, ENOSPC: 51, ENOTDIR: 54, ENXIO: 60,
    EPERM: 63, EPIPE: 64, EROFS: 69, ESPIPE: 70, ETIMEDOUT: 73,
  };
  function failure(error) {
    return -(errnos[error.code] || errnos.EIO);
  }
  Module.host = {
    open: function (path) {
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
