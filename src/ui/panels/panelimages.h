#pragma once

// Makes the panels' button images available as ":/images/..."; the images
// live in this static library, which the linker would otherwise leave out.
// Safe to call any number of times.
void registerPanelImages();
