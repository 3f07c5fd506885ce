// DisplayConnection: the window system's connection, watched. When an X
// server goes away, Xlib's own handler would call exit() from inside whatever
// call noticed it; instead the run ends through the platform's path, which
// then knows that nothing may talk to the server any more. Only the toolkit's
// own sources include this.
#pragma once

namespace boxbed::toolkit {

// Under SDL's x11 driver, takes over Xlib's handler of a broken connection;
// elsewhere (or in a build without X11) it does nothing.
void WatchDisplayConnection();

}  // namespace boxbed::toolkit
