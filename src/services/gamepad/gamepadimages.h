#pragma once

// Makes the pictures and button icons of the remotes window available as
// ":/images/..."; they live in a static library, which the linker would
// otherwise leave out. Safe to call any number of times.
void registerGamepadImages();
