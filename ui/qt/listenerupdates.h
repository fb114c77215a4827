#pragma once

// The toolkit's accessibility bridge asks the bus's registry for every event
// listener, in a call that waits for the answer on the window's thread, each time
// a reader registers or drops one: a hundred readers starting at once keep the
// window from answering for seconds. Call this once: from then on the bridge asks
// only when a registration can change what it sends.
void askForListenersOnlyWhenNeeded();
