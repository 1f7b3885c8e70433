// Shared between the kit's sound RAM and voices and its OpenAL output.
#pragma once

// Opens OpenAL and starts feeding it (once); 0 when no device opened.
int spuOutputOpen();
void spuOutputClose();
