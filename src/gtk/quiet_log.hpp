#pragma once

namespace vd::shell::gtk {

// Where the box has no sound device, media play into GStreamer's quiet audio sink instead of sinks that
// fail with a burst of warnings at every load. It is read from the environment by the web processes;
// call before any thread starts.
void quiet_media();

// Keeps standard error (the journal, under systemd) to the program's own meaningful lines, for this
// process and the web processes it starts: the toolkit's warnings that only say there is no session
// bus, accessibility bus, settings portal or inhibit portal (normal on a display box) are dropped by a
// small filter process; every other line passes unchanged, and so does anything written after this
// process died.
// Made once, before the toolkit starts and before any web process exists. When it goes, standard
// error is this process's own again and the filter has passed on what the web processes left.
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  int saved_stderr_ = -1;
  int filter_ = -1;
};

}  // namespace vd::shell::gtk
