// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CORVANE_LV2_HOST_H
#define CORVANE_LV2_HOST_H

/* A minimal LV2 host on lilv for the side-by-side benchmark and the LV2 bundle's tests: one
   stereo effect plug-in, control ports by symbol, parameters through patch messages, state
   and presets through lilv, and a worker that runs synchronously (everything renders
   offline). */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CorvaneLv2Plugin CorvaneLv2Plugin;

/* Instantiates the plug-in with that URI at the sample rate for blocks up to maxBlockSize
   samples, and activates it. On failure returns NULL with a message in error. */
CorvaneLv2Plugin* corvane_lv2_open(const char* uri, double sampleRate, uint32_t maxBlockSize, char* error, size_t errorSize);

/* Like corvane_lv2_open, with the bundle in the folder bundlePath loaded beside the installed
   plug-ins (NULL: the installed ones only). */
CorvaneLv2Plugin* corvane_lv2_open_bundle(const char* bundlePath, const char* uri, double sampleRate, uint32_t maxBlockSize,
                                          char* error, size_t errorSize);

void corvane_lv2_close(CorvaneLv2Plugin* plugin);

/* The plug-in's name as its bundle gives it. */
const char* corvane_lv2_name(const CorvaneLv2Plugin* plugin);

/* Sets an input control port; returns 0 when the plug-in has no such port. */
int corvane_lv2_set_control(CorvaneLv2Plugin* plugin, const char* symbol, float value);

/* Sends a parameter value as a host does: a patch:Set message on the plug-in's control input,
   read by the next run. Returns 0 when the plug-in has no control input or too many messages
   are waiting. */
int corvane_lv2_set_parameter(CorvaneLv2Plugin* plugin, const char* propertyUri, float value);

/* The last value the plug-in announced for a parameter with patch:Set on its control output;
   returns 0 when it has announced none. */
int corvane_lv2_reported_parameter(const CorvaneLv2Plugin* plugin, const char* propertyUri, float* value);

/* The plug-in's state (its properties and input control ports) as Turtle text, to be freed
   with corvane_lv2_free_text; NULL when it cannot be saved. */
char* corvane_lv2_save_state(CorvaneLv2Plugin* plugin);

void corvane_lv2_free_text(char* text);

/* Restores a state from corvane_lv2_save_state's text; returns 0 when the text holds no state. */
int corvane_lv2_restore_state(CorvaneLv2Plugin* plugin, const char* stateText);

/* Loads one of the plug-in's presets by its URI, as a host's preset menu does; returns 0 when
   there is no such preset. */
int corvane_lv2_load_preset(CorvaneLv2Plugin* plugin, const char* presetUri);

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
