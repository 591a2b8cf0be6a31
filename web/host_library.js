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
// and, for the layout reader (page_exports.cpp), on the page's host only:
//   readAt(offset, heap, at, size) -> the count read from the chosen file at offset, or -errno
//   layoutItem(item), layoutStep(step), layoutVerdict(verdict) -> what the reader found
// Errno values are the C library's own, as the module gives them (host_exports.cpp).
mergeInto(LibraryManager.library, {
  __syscall_open: function (path, flags, varargs) {
    return Module.host.open(UTF8ToString(path), flags);
  },
  fd_read: function (fd, iov, iovcnt, pnum) {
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
  quendal_host_read_at: function (offset, into, size) {
    var got = Module.host.readAt(offset, HEAPU8, into, size);
    if (got < 0) {
      setErrNo(-got);
      return -1;
    }
    return got;
  },
  quendal_host_read_at__deps: ["$setErrNo"],
  // kind: 0 RIFF header, 1 chunk, 2 bytes after the RIFF chunk, 3 too few for a chunk header.
  quendal_host_layout_item: function (kind, offset, id, length, type, bytes, padded, pastEnd,
    padMissing) {
    Module.host.layoutItem({
      kind: kind, offset: offset, id: UTF8ToString(id), length: length, type: UTF8ToString(type),
      bytes: bytes, padded: padded !== 0, pastEnd: pastEnd, padMissing: padMissing !== 0,
    });
  },
  quendal_host_layout_step: function (frame, isFormat, offset, end, isChunk) {
    Module.host.layoutStep({ frame: frame, isFormat: isFormat !== 0, offset: offset, end: end,
      isChunk: isChunk !== 0 });
  },
  quendal_host_layout_verdict: function (kind, offset, words) {
    Module.host.layoutVerdict({ kind: kind, offset: offset, words: UTF8ToString(words) });
  },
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
