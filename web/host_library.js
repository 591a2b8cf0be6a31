// SPDX-License-Identifier: MIT
// The system calls of the WebAssembly build, handed to a host object that the embedding page or
// node wrapper sets as Module.host: open, read, write, close and isatty, with POSIX meanings.
// The walk's own C code is unchanged; only what lies beneath its open, read and printf differs.
//
// Module.host:
//   open(path)                 -> fd >= 0, or a negative errno
//   read(fd, heap, at, size)   -> the count read into heap (a Uint8Array) from index at, at most
//                                 size (0 at the end), or a negative errno
//   write(fd, bytes)           -> the count written, or a negative errno
//   close(fd)                  -> 0
//   isTerminal(fd)             -> true when fd is a terminal
//   errno(name)                -> the C library's number for an errno name ("ENOTTY")
//   seek(fd, offset)           -> (may be absent) sets the read position: the offset, or -errno
//   skip(fd, size)             -> (may be absent; read stands in) for data the walk skips and
//                                 never looks at: { count, ahead }, count as read's, ahead the
//                                 bytes after them consumed too, which the walk counts itself
//   unskip(fd, bytes)          -> (with skip) moves the read position back by bytes consumed
//                                 ahead that the walk did not count
// and, for the layout reader (page_exports.cpp), on the page's host only:
//   readAt(offset, heap, at, size) -> the count read from the chosen file at offset, or -errno
// Errno values are the C library's own, as the module gives them (host_exports.cpp).
mergeInto(LibraryManager.library, {
  __syscall_open: function (path, flags, varargs) {
    return Module.host.open(UTF8ToString(path), flags);
  },
  fd_read: function (fd, iov, iovcnt, pnum) {
    if (iovcnt === 1) { // the walk's read(): one buffer
      var got = Module.host.read(fd, HEAPU8, HEAPU32[iov >> 2], HEAPU32[(iov + 4) >> 2]);
      if (got < 0) return -got;
      HEAPU32[pnum >> 2] = got;
      return 0;
    }
    var total = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov + i * 8) >> 2];
      var len = HEAPU32[(iov + i * 8 + 4) >> 2];
      var got = Module.host.read(fd, HEAPU8, ptr, len);
      if (got < 0) {
        if (total > 0) break;
        return -got;
      }
      total += got;
      if (got < len) break;
    }
    HEAPU32[pnum >> 2] = total;
    return 0;
  },
  fd_write: function (fd, iov, iovcnt, pnum) {
    var total = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov + i * 8) >> 2];
      var len = HEAPU32[(iov + i * 8 + 4) >> 2];
      var done = 0;
      while (done < len) {
        var wrote = Module.host.write(fd, HEAPU8.subarray(ptr + done, ptr + len));
        if (wrote < 0) {
          if (total + done > 0) break;
          return -wrote;
        }
        done += wrote;
      }
      total += done;
      if (done < len) break;
    }
    HEAPU32[pnum >> 2] = total;
    return 0;
  },
  fd_close: function (fd) {
    return -Module.host.close(fd);
  },
  // What the C library asks to tell a terminal: the file type, 2 being a character device; any
  // other answer makes standard output a file or a pipe, fully buffered.
  fd_fdstat_get: function (fd, pbuf) {
    HEAP8[pbuf >> 0] = Module.host.isTerminal(fd) ? 2 : 4;
    HEAP8[(pbuf + 1) >> 0] = 0;
    return 0;
  },
  // The C library asks a stream's descriptor for its window size to learn whether it is a
  // terminal: standard output is line-buffered there and fully buffered into a file or a pipe.
  __syscall_ioctl: function (fd, op, varargs) {
    return Module.host.isTerminal(fd) ? 0 : -Module.host.errno("ENOTTY");
  },
  // A host without skip reads skipped data as any other, and consumes nothing ahead.
  quendal_host_skip: function (fd, into, size, ahead) {
    if (!Module.host.skip) {
      HEAPF64[ahead >> 3] = 0;
      return Module.host.read(fd, HEAPU8, into, size);
    }
    var skipped = Module.host.skip(fd, size);
    HEAPF64[ahead >> 3] = skipped.ahead;
    return skipped.count;
  },
  quendal_host_unskip: function (fd, bytes) {
    Module.host.unskip(fd, bytes);
  },
  quendal_host_read_at: function (offset, into, size) {
    var got = Module.host.readAt(offset, HEAPU8, into, size);
    if (got < 0) {
      setErrNo(-got);
      return -1;
    }
    return got;
  },
  quendal_host_read_at__deps: ["$setErrNo"],
  // The walk never seeks, but a walk started again after a frame is set where it left off; the
  // C library's streams may ask too, and are told they cannot.
  fd_seek: function (fd, offset_low, offset_high, whence, newOffset) {
    var offset = offset_high * 4294967296 + (offset_low >>> 0);
    if (!Module.host.seek || whence !== 0) return Module.host.errno("ESPIPE");
    var result = Module.host.seek(fd, offset);
    if (result < 0) return -result;
    HEAP32[newOffset >> 2] = result >>> 0;
    HEAP32[(newOffset + 4) >> 2] = Math.floor(result / 4294967296);
    return 0;
  },
});
