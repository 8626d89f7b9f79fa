// A TCP port on 127.0.0.1 that was free a moment ago (the system chose it
// for a socket this call then closed), for a server a test starts itself.
#pragma once

int FreeLoopbackPort();
