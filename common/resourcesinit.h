#pragma once

// The compiled-in style sheet and pictures live in a static library; calling
// this once makes sure the linker keeps them and Qt registers them.
void tessInitResources();
