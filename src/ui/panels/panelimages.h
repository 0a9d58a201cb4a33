#pragma once

// Makes the images of the panels' buttons (":/images/...") available; the
// library is static, so its resources register only when asked to.
void registerPanelImages();
