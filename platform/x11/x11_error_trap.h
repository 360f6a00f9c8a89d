// Keeps X errors raised by our own requests from killing the host.
//
// Xlib has one error handler per process, and its default one exits. The
// editor's window system connection is its own (Pugl opens it), but its
// errors would still reach whatever handler is installed. So every stretch of
// code that talks to our connection runs inside a trap: while one is open
// anywhere in the process, our handler is installed; it counts the errors of
// the connections being trapped and passes every other connection's errors
// to the handler that was installed before (the host's), unchanged. When the
// last trap ends the previous handler is put back, so nothing of ours stays
// installed once the editor returns to the host (and the module may unload).
//
// Errors of a request are reported when its reply or a later round trip is
// read: the trap ends with an XSync of its connection when a request made so
// far has not been answered yet, so every error of the requests made inside
// it is counted by it (and a stretch that made only requests with replies,
// or none, costs no extra round trip). A trap opened inside another
// trap of the same connection leaves that round trip to the outer one (its
// requests' errors are still kept from the host; errors() counts those
// reported so far).
#pragma once

class X11ErrorTrap {
 public:
  // `display` is the Xlib Display*; null traps nothing.
  explicit X11ErrorTrap(void* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Errors of the trapped connection since the trap began (synchronous
  // requests report theirs at once; others by the end of the trap).
  int errors() const;
  // The connection is about to be closed (XCloseDisplay syncs it itself):
  // the trap ends without touching it again.
  void connectionClosing() { closing_ = true; }

 private:
  void* display_;
  int slot_ = -1;
  bool nested_ = false;  // another trap of this connection is open
  bool closing_ = false;
};

// The connection breaking (the X server went away) ends in its exit handler,
// and Xlib's default one ends the process. The editor's connection is a
// guest's: its end is left to the host, whose own connection to the same
// server breaks too and whose handlers decide (Xlib's IO error handler, if
// the host kept it, still ends the process first). After the break Xlib
// returns at once from every call on the connection (libX11 1.8).
void X11LeaveConnectionLossToHost(void* display);
