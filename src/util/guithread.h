#pragma once

// True when the calling thread is the thread of the application object, which
// must exist.
bool isGuiThread();
