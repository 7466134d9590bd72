#pragma once

// Hands memory the program has freed back to the system. The C library keeps
// what a large window freed (hundreds of thousands of table items) for later
// use, so without this the program stays as large after such a window closes
// as it was while it was open. Call it once the large thing is gone.
void returnFreedMemory();
