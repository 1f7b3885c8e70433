// TIM images (from the disc and from mods) uploaded to video memory.
#include "fuzz_input.h"
#include "pc/tim_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TimLoader loader;
    static bool ready = false;
    if (!ready) {
        initTimLoader(&loader);
        ready = true;
    }
    loader.setImagePos(320, 0);
    loader.setClutPos(0, 480);
    timUpload(data, size);
    return 0;
}
