// Sound library of the console kit: 512 KiB of sound RAM holding 4-bit ADPCM
// blocks and 24 voices that play them at a pitch (4096 = 44.1 kHz) and a
// stereo volume (0 to 0x3FFF). The voices are mixed in software at 44.1 kHz
// and streamed to one OpenAL source.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SPU_OFF 0
#define SPU_ON 1
#define SPU_VOICES 24
#define SPU_ALLCH 0xFFFFFFUL
#define SPU_VOICECH(n) (1UL << (n))
#define SPU_RAM_SIZE 0x80000UL
// Below this the console keeps its own buffers; transfers start at or above it.
#define SPU_RAM_USER 0x1010UL
#define SPU_RATE 44100

// Fields of a voice attribute record that a call sets.
#define SPU_VOICE_VOLL 0x01UL
#define SPU_VOICE_VOLR 0x02UL
#define SPU_VOICE_PITCH 0x10UL
#define SPU_VOICE_WDSA 0x80UL
#define SPU_VOICE_LSAX 0x10000UL

typedef struct {
    short left;
    short right;
} SpuVolume;

typedef struct {
    unsigned long voice;  // bit mask of the voices the record applies to
    unsigned long mask;   // SPU_VOICE_* bits of the fields to take
    SpuVolume volume;
    unsigned short pitch;
    unsigned long addr;       // start of the sample in sound RAM
    unsigned long loop_addr;  // where a repeating end mark jumps to
} SpuVoiceAttr;

// Clears sound RAM and every voice and opens the output on OpenAL (once; a
// failed open leaves the voices running silently). Safe to call again.
void SpuInit(void);
// Stops the output and closes OpenAL.
void SpuQuit(void);
// Where the next SpuWrite lands: the address (rounded down to 8 bytes), or 0
// when it lies outside SPU_RAM_USER .. SPU_RAM_SIZE - 1.
unsigned long SpuSetTransferStartAddr(unsigned long addr);
// Copies at most up to the end of sound RAM; returns the bytes written.
unsigned long SpuWrite(unsigned char* addr, unsigned long size);
void SpuSetKeyOnWithAttr(SpuVoiceAttr* attr);
// SPU_ON restarts the voices of the mask at their start, SPU_OFF silences them.
void SpuSetKey(long on_off, unsigned long voice_bit);
void SpuSetVoiceVolume(int vNum, short volL, short volR);
void SpuSetVoicePitch(int vNum, unsigned short pitch);
// 1 while the voice of the bit sounds, 0 once keyed off or past its end mark.
long SpuGetKeyStatus(unsigned long voice_bit);

// Kit extensions. Mixes the next frames of stereo output (left, right
// interleaved) into out, advancing every voice; returns frames.
int PsyX_SPU_Render(short* out, int frames);
// 0 stops feeding OpenAL so a caller can render the voices itself; 1 resumes.
void PsyX_SPU_SetStreaming(int on);

#ifdef __cplusplus
}
#endif
