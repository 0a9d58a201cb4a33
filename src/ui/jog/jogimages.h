#pragma once

// Makes the jog pad's arrows and the probe page's pictures available as
// ":/images/..."; the images live in this static library, which the linker
// would otherwise leave out of the program. Safe to call any number of times.
void registerJogImages();
