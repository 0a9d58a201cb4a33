#pragma once

// Makes the encoder alarm images (":/images/good.png", ":/images/bad.png")
// available; the library is static, so its resources register only when asked.
void registerStatusImages();
