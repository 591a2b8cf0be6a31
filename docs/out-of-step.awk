# SPDX-License-Identifier: MIT
# Reads one quendal report and prints what shows that the walk went out of step with the file's
# chunks or ran short, one finding a line; prints nothing for a walk that kept in step to the end.
#   quendal x.wav | awk -f docs/out-of-step.awk
# The report is the evidence: status 1 says only that the file was read to its end.

function position(line) {  # "... read pos=144 0x90" -> 144
  sub(/.*read pos=/, "", line)
  sub(/ .*/, "", line)
  return line + 0
}

/^Laenge:      / { riff_length = $2 + 0 }
/^Sub-Laenge:  / {
  if ($2 != 16) print "the format chunk declares " $2 " bytes where 16 are read: the walk is out of step"
}
/^after (main|format) chunk read pos=/ { pos = position($0) }
/^frame count=/ { frame = substr($0, 13) }
/^Laenge:  [^ ]/ {
  length_of_frame = $2 + 0
  if (length_of_frame < 0) print "frame " frame ": negative length " $2 ": nothing skipped"
  else if (length_of_frame % 2 == 1) print "frame " frame ": odd length " $2 ": its pad byte is read as the next header"
}
/^after frame=/ {
  here = position($0)
  read = here - pos
  if (read < 8) print "frame " frame ": a short header of " read " bytes at the end of the file"
  else if (length_of_frame > 0 && read - 8 < length_of_frame)
    print "frame " frame ": " read - 8 " of its " length_of_frame " data bytes were there"
  pos = here
}
/^last read pos=/ {
  last = substr($0, 15) + 0
  if (riff_length != "" && riff_length + 8 != last)
    print "the RIFF length says the file ends at " riff_length + 8 ", the walk read " last
}
