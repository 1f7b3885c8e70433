// The sound work of one vertical-blank tick: the envelopes of 24 voices for a
// tick's output samples, and the kit's mix of 24 voices for one output buffer.
// Both must stay far below a tick (16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "libspu.h"
#include "pc/snd_voice.h"

namespace {

void BM_EnvelopesOfATick(benchmark::State& state) {
    SndEnv env[SND_VOICES];
    for (auto _ : state) {
        for (SndEnv& e : env) sndEnvInit(&e, uint16_t(0x8000 | 10 << 10 | 4 << 4 | 7), uint16_t(0x4000 | 14 << 8 | 12));
        for (SndEnv& e : env)
            for (int i = 0; i < 735; i++) sndEnvStep(&e);
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_EnvelopesOfATick);

void BM_MixOfTwentyFourVoices(benchmark::State& state) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SpuInit();
    PsyX_SPU_SetStreaming(0);
    std::vector<uint8_t> blocks(64 * 16, 0x31);
    for (size_t b = 0; b < 64; b++) {
        blocks[b * 16] = 0x28;
        blocks[b * 16 + 1] = 0;
    }
    blocks[1] = 4;
    blocks[63 * 16 + 1] = 3;
    SpuSetTransferStartAddr(0x2000);
    SpuWrite(blocks.data(), blocks.size());
    for (int v = 0; v < SPU_VOICES; v++) {
        SpuVoiceAttr a = {};
        a.voice = SPU_VOICECH(v);
        a.mask = SPU_VOICE_VOLL | SPU_VOICE_VOLR | SPU_VOICE_PITCH | SPU_VOICE_WDSA | SPU_VOICE_LSAX;
        a.volume = {0x800, 0x800};
        a.pitch = uint16_t(2048 + v * 700);
        a.addr = a.loop_addr = 0x2000;
        SpuSetKeyOnWithAttr(&a);
    }
    std::vector<short> out(1024 * 2);
    for (auto _ : state) {
        PsyX_SPU_Render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    SpuQuit();
}
BENCHMARK(BM_MixOfTwentyFourVoices);

}  // namespace
