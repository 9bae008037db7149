#ifndef CORVANE_LV2_HOST_H
#define CORVANE_LV2_HOST_H

/* A minimal LV2 host on lilv for the side-by-side benchmark: one stereo effect plug-in,
   control ports by symbol, file properties through the plug-in's state, and a worker that
   runs synchronously (the benchmark renders offline). */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneLv2Plugin CorvaneLv2Plugin;

/* Instantiates the plug-in with that URI at the sample rate for blocks up to maxBlockSize
   samples, and activates it. On failure returns NULL with a message in error. */
CorvaneLv2Plugin* corvane_lv2_open(const char* uri, double sampleRate, uint32_t maxBlockSize, char* error, size_t errorSize);

void corvane_lv2_close(CorvaneLv2Plugin* plugin);

/* The plug-in's name as its bundle gives it. */
const char* corvane_lv2_name(const CorvaneLv2Plugin* plugin);

/* Sets an input control port; returns 0 when the plug-in has no such port. */
int corvane_lv2_set_control(CorvaneLv2Plugin* plugin, const char* symbol, float value);

/* Restores the plug-in's state with one path-valued property (a file the plug-in loads,
   such as an impulse response); the plug-in takes it over within the next runs. Returns 0
   when the plug-in has no state interface or rejects the state. */
int corvane_lv2_restore_path(CorvaneLv2Plugin* plugin, const char* propertyUri, const char* path);

/* Runs one block: two input and two output channels; a plug-in with one audio input
   takes the left channel. */
void corvane_lv2_process(CorvaneLv2Plugin* plugin, const float* const* inputs, float* const* outputs, uint32_t numSamples);

#ifdef __cplusplus
}
#endif

#endif
