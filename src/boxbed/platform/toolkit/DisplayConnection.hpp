// DisplayConnection: the window system's connection, watched. When an X
// server goes away, Xlib's own handler would call exit() from inside whatever
// call noticed it; when another client destroys our window, Xlib's default
// error handler prints its raw dump and exits. Instead either ends the run
// through the platform's path, which then knows that nothing may talk to the
// server any more. Only the toolkit's own sources include this.
#pragma once

namespace boxbed::toolkit {

// Under SDL's x11 driver, takes over Xlib's handlers of a broken connection
// and of an error about one of our windows; elsewhere (or in a build without
// X11) it does nothing.
void WatchDisplayConnection();

// One round trip to the X server: a connection that broke since the last
// request ends the run here, through the handler above. For when a helper
// process (a message box's) failed and the reason may be the server itself.
void CheckDisplayConnection();

}  // namespace boxbed::toolkit
