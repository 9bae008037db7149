// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Runs one LV2 plug-in offline through lilv: it finds the plug-in by URI, instantiates it,
// connects its ports and pushes audio through it block by block. Everything belongs to one
// heap-allocated CorvaneLv2Plugin, which also serves as the handle behind the worker and port
// value callbacks. Control values and queued parameter messages set between blocks take effect in
// the next run; worker responses and announced parameter values are collected after it. Saving and
// restoring state goes through the same control array and the live instance. An open must succeed
// before any other call, close comes last, and nothing is locked, so calls on one plug-in must not
// overlap.
enum
{
    /* Capacity of every atom port buffer, and the sequence size the host announces. */
    atomBufferBytes = 65536,
    /* Worker responses waiting for the end of a run. */
    maxResponses = 64,
    /* Parameter messages waiting for the next run, and parameters whose announced value is kept. */
    maxParameters = 256,
    // Zero is a valid port index, so absence needs a negative value.
    noPort = -1
};

// Maps URIs to URIDs by position: the entry at index i has the URID i + 1. Entries are never
// removed or reordered before close, so a URID stays valid for the plug-in's lifetime.
typedef struct
{
    char** uris;
    uint32_t count;
} UridTable;

// A private copy of one worker response, owned here from respond until it is delivered or the
// plug-in is closed.
typedef struct
{
    void* data;
    uint32_t size;
} Response;

// One parameter, named by the URID of its property; used for values going to the plug-in and for
// values it announced.
typedef struct
{
    LV2_URID property;
    float value;
} ParameterValue;

// The struct holds pointers into itself (options, features, schedule, URID handles), so it must
// stay at the address where it was allocated and must never be copied.
struct CorvaneLv2Plugin
{
    LilvWorld* world;
    const LilvPlugin* plugin;
    // Stays NULL until instantiation has returned, so callbacks made during it can't use it.
    LilvInstance* instance;
    char* name;

    UridTable urids;
    LV2_URID_Map map;
    LV2_URID_Unmap unmap;
    /* The identifiers a run uses, mapped once: a run never searches the table. */
    LV2_URID atomSequence, atomChunk, atomObject, atomUrid, atomFloat, patchSet, patchProperty, patchValue;

    // The options point at these fields instead of copying them, so they have to outlive the
    // instance.
    int32_t minBlockLength, maxBlockLength, sequenceSize;
    float sampleRate;
    // Five options and a zeroed entry that ends the list.
    LV2_Options_Option options[6];

    LV2_Worker_Schedule schedule;
    // NULL when the plug-in has no worker interface, and also while it is being instantiated.
    const LV2_Worker_Interface* worker;
    Response responses[maxResponses];
    uint32_t numResponses;

    LV2_Feature mapFeature, unmapFeature, optionsFeature, boundedFeature, scheduleFeature;
    // Five features and the closing NULL.
    const LV2_Feature* features[6];

    uint32_t numPorts;
    // One slot per port, indexed by port number. Control ports are connected straight to their
    // slot, so the array must not be reallocated while the instance lives.
    float* controls;
    // Indexed by port number too; an entry is NULL unless the port is an atom port, which other
    // methods use as the test for that type.
    void** atomBuffers;
    int* portIsInput;
    uint32_t audioInputs[2], audioOutputs[2];
    uint32_t numAudioInputs, numAudioOutputs;

    /* The atom ports that carry patch messages in and out, or noPort. */
    int controlInput, controlOutput;
    LV2_Atom_Forge forge;
    // Filled by corvane_lv2_set_parameter and emptied when the next run's input sequence is
    // written.
    ParameterValue pending[maxParameters];
    uint32_t numPending;
    // The latest value for each property, kept across runs.
    ParameterValue reported[maxParameters];
    uint32_t numReported;
};

// Returns the existing URID or appends a copy of the URI. The first one mapped, atom:Sequence in
// setUpFeatures, lands at index 0 and gets 1. Zero is not a valid URID in LV2, so it can report
// failure.
static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    UridTable* table = (UridTable*) handle;
    for (uint32_t i = 0; i < table->count; ++i)
        if (strcmp(table->uris[i], uri) == 0)
            return i + 1;
    // The array may move as it grows, but the strings stay where they are, so pointers handed out
    // by unmapUri survive later mappings.
    char** grown = (char**) realloc(table->uris, (table->count + 1) * sizeof(char*));
    if (grown == NULL)
        return 0;
    table->uris = grown;
    table->uris[table->count] = strdup(uri);
    return ++table->count;
}

// The inverse of mapUri: URID 3 reads index 2. Zero and numbers not yet given out yield NULL. The
// string still belongs to the table.
static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const UridTable* table = (const UridTable*) handle;
    return urid >= 1 && urid <= table->count ? table->uris[urid - 1] : NULL;
}

// Called by the plug-in's work function, which may reuse its data once this returns; the response
// is therefore copied and waits for deliverResponses.
static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    CorvaneLv2Plugin* p = (CorvaneLv2Plugin*) handle;
    // The slots are freed as a whole after delivery, so this limits the responses between two
    // deliveries, not those of a single job.
    if (p->numResponses == maxResponses)
        return LV2_WORKER_ERR_NO_SPACE;
    Response* response = &p->responses[p->numResponses];
    response->data = malloc(size);
    if (response->data == NULL)
        return LV2_WORKER_ERR_NO_SPACE;
    memcpy(response->data, data, size);
    response->size = size;
    ++p->numResponses;
    return LV2_WORKER_SUCCESS;
}

/* Offline, the work is done at once; its responses reach the plug-in after the run. */
static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    CorvaneLv2Plugin* p = (CorvaneLv2Plugin*) handle;
    // During instantiation the worker is still NULL, so this test also keeps work from being run
    // on an instance that does not exist yet.
    if (p->worker == NULL || p->worker->work == NULL)
        return LV2_WORKER_ERR_UNKNOWN;
    return p->worker->work(lilv_instance_get_handle(p->instance), respond, p, size, data);
}

// Hands the queued responses to the plug-in in the order they were made, then signals the end of
// the run, even when there were none.
static void deliverResponses(CorvaneLv2Plugin* p)
{
    // The count is read anew on each pass: if work_response schedules more work, the responses to
    // it join the queue and are delivered in this same loop.
    for (uint32_t i = 0; i < p->numResponses; ++i)
    {
        if (p->worker != NULL && p->worker->work_response != NULL)
            p->worker->work_response(lilv_instance_get_handle(p->instance), p->responses[i].size, p->responses[i].data);
        free(p->responses[i].data);
    }
    // Reset before end_run, so that responses caused by end_run are kept for the next delivery.
    p->numResponses = 0;
    if (p->worker != NULL && p->worker->end_run != NULL)
        p->worker->end_run(lilv_instance_get_handle(p->instance));
}

// Stores the value's address, not its content. The instance context goes with subject 0, as the
// option concerns the plug-in instance as a whole.
static void setOption(LV2_Options_Option* option, LV2_URID key, uint32_t size, LV2_URID type, const void* value)
{
    option->context = LV2_OPTIONS_INSTANCE;
    option->subject = 0;
    option->key = key;
    option->size = size;
    option->type = type;
    option->value = value;
}

// Has to match the list built in setUpFeatures: a URI accepted here but not passed there would let
// a plug-in through without a feature it requires.
static int isSupportedFeature(const char* uri)
{
    static const char* const supported[] = { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
                                             LV2_WORKER__schedule };
    for (size_t i = 0; i < sizeof supported / sizeof supported[0]; ++i)
        if (strcmp(uri, supported[i]) == 0)
            return 1;
    return 0;
}

// Returns 1 and writes a message if a required feature is not offered. Features the plug-in lists
// as optional are not checked.
static int findMissingFeature(const LilvPlugin* plugin, char* error, size_t errorSize)
{
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    int missing = 0;
    LILV_FOREACH (nodes, i, required)
    {
        const char* uri = lilv_node_as_uri(lilv_nodes_get(required, i));
        // Only the first missing feature is reported; the loop still runs to its end.
        if (!missing && !isSupportedFeature(uri))
        {
            snprintf(error, errorSize, "needs the unsupported feature %s", uri);
            missing = 1;
        }
    }
    lilv_nodes_free(required);
    return missing;
}

// Must run before the forge is initialised and before instantiation, since both use the map and
// instantiation also takes the feature list.
static void setUpFeatures(CorvaneLv2Plugin* p, double sampleRate, uint32_t maxBlockSize)
{
    p->map.handle = &p->urids;
    p->map.map = mapUri;
    p->unmap.handle = &p->urids;
    p->unmap.unmap = unmapUri;
    p->atomSequence = mapUri(&p->urids, LV2_ATOM__Sequence);
    p->atomChunk = mapUri(&p->urids, LV2_ATOM__Chunk);
    p->atomObject = mapUri(&p->urids, LV2_ATOM__Object);
    p->atomUrid = mapUri(&p->urids, LV2_ATOM__URID);
    p->atomFloat = mapUri(&p->urids, LV2_ATOM__Float);
    p->patchSet = mapUri(&p->urids, LV2_PATCH__Set);
    p->patchProperty = mapUri(&p->urids, LV2_PATCH__property);
    p->patchValue = mapUri(&p->urids, LV2_PATCH__value);

    // With the bounded block length feature these two are a promise: a run must have at least 1
    // and at most maxBlockSize samples.
    p->minBlockLength = 1;
    p->maxBlockLength = (int32_t) maxBlockSize;
    p->sequenceSize = atomBufferBytes;
    p->sampleRate = (float) sampleRate;
    const LV2_URID intType = mapUri(&p->urids, LV2_ATOM__Int);
    setOption(&p->options[0], mapUri(&p->urids, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &p->minBlockLength);
    setOption(&p->options[1], mapUri(&p->urids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &p->maxBlockLength);
    // The largest block is also announced as the usual one.
    setOption(&p->options[2], mapUri(&p->urids, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &p->maxBlockLength);
    setOption(&p->options[3], mapUri(&p->urids, LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), intType, &p->sequenceSize);
    setOption(&p->options[4], mapUri(&p->urids, LV2_PARAMETERS__sampleRate), sizeof(float), mapUri(&p->urids, LV2_ATOM__Float),
              &p->sampleRate);
    // A zero key and a NULL value mark the end of the options.
    memset(&p->options[5], 0, sizeof p->options[5]);

    p->schedule.handle = p;
    p->schedule.schedule_work = scheduleWork;

    p->mapFeature = (LV2_Feature) { LV2_URID__map, &p->map };
    p->unmapFeature = (LV2_Feature) { LV2_URID__unmap, &p->unmap };
    p->optionsFeature = (LV2_Feature) { LV2_OPTIONS__options, p->options };
    // Carries no data; its presence is the message, and the limits themselves are in the options.
    p->boundedFeature = (LV2_Feature) { LV2_BUF_SIZE__boundedBlockLength, NULL };
    p->scheduleFeature = (LV2_Feature) { LV2_WORKER__schedule, &p->schedule };
    p->features[0] = &p->mapFeature;
    p->features[1] = &p->unmapFeature;
    p->features[2] = &p->optionsFeature;
    p->features[3] = &p->boundedFeature;
    p->features[4] = &p->scheduleFeature;
    p->features[5] = NULL;
}

// Sorts the ports by type and allocates their storage. Control and atom ports are connected once,
// here; audio ports are only noted, because their buffers change with each call to
// corvane_lv2_process. Returns 0 on failure and leaves what was allocated to corvane_lv2_close.
static int connectPorts(CorvaneLv2Plugin* p, char* error, size_t errorSize)
{
    LilvWorld* world = p->world;
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* optionalProperty = lilv_new_uri(world, LV2_CORE__connectionOptional);

    p->numPorts = lilv_plugin_get_num_ports(p->plugin);
    p->controls = (float*) calloc(p->numPorts, sizeof(float));
    p->atomBuffers = (void**) calloc(p->numPorts, sizeof(void*));
    p->portIsInput = (int*) calloc(p->numPorts, sizeof(int));
    float* defaults = (float*) calloc(p->numPorts, sizeof(float));
    int ok = p->controls != NULL && p->atomBuffers != NULL && p->portIsInput != NULL && defaults != NULL;
    // lilv writes NaN for a port without a default, hence the isnan test below.
    if (ok)
        lilv_plugin_get_port_ranges_float(p->plugin, NULL, NULL, defaults);

    for (uint32_t i = 0; ok && i < p->numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(p->plugin, i);
        const int isInput = lilv_port_is_a(p->plugin, port, inputClass);
        p->portIsInput[i] = isInput;
        if (lilv_port_is_a(p->plugin, port, controlClass))
        {
            p->controls[i] = isnan(defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port(p->instance, i, &p->controls[i]);
        }
        else if (lilv_port_is_a(p->plugin, port, audioClass))
        {
            // Ports fill the slots in index order, so the first audio input gets channel 0 and the
            // second channel 1. A third one in either direction fails the open.
            if (isInput && p->numAudioInputs < 2)
                p->audioInputs[p->numAudioInputs++] = i;
            else if (!isInput && p->numAudioOutputs < 2)
                p->audioOutputs[p->numAudioOutputs++] = i;
            else
            {
                snprintf(error, errorSize, "has more than two audio inputs or outputs");
                ok = 0;
            }
        }
        else if (lilv_port_is_a(p->plugin, port, atomClass))
        {
            p->atomBuffers[i] = calloc(1, atomBufferBytes);
            ok = p->atomBuffers[i] != NULL;
            // The first atom port in each direction becomes the control port; later ones get a
            // buffer but no parameter messages.
            if (isInput && p->controlInput == noPort)
                p->controlInput = (int) i;
            else if (!isInput && p->controlOutput == noPort)
                p->controlOutput = (int) i;
            if (ok)
                lilv_instance_connect_port(p->instance, i, p->atomBuffers[i]);
        }
        else if (!lilv_port_has_property(p->plugin, port, optionalProperty))
        {
            snprintf(error, errorSize, "has a port of a type this host does not know");
            ok = 0;
        }
    }
    if (ok && (p->numAudioInputs == 0 || p->numAudioOutputs == 0))
    {
        snprintf(error, errorSize, "has no audio input or output");
        ok = 0;
    }

    free(defaults);
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_node_free(optionalProperty);
    return ok;
}

// Without a bundle path, the plug-in is looked up among all those installed.
CorvaneLv2Plugin* corvane_lv2_open(const char* uri, double sampleRate, uint32_t maxBlockSize, char* error, size_t errorSize)
{
    return corvane_lv2_open_bundle(NULL, uri, sampleRate, maxBlockSize, error, errorSize);
}

/* lilv names a bundle by its folder's URI, which ends in a slash. */
static void loadBundle(LilvWorld* world, const char* bundlePath)
{
    const size_t length = strlen(bundlePath);
    // Room for a slash and the terminator: "/tmp/x.lv2" has 10 characters and needs 12 bytes as
    // "/tmp/x.lv2/".
    char* folder = (char*) malloc(length + 2);
    if (folder == NULL)
        return;
    memcpy(folder, bundlePath, length + 1);
    // The length test comes first so that an empty path never reads the byte before the buffer.
    if (length == 0 || folder[length - 1] != '/')
        strcat(folder, "/");
    LilvNode* bundle = lilv_new_file_uri(world, NULL, folder);
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    free(folder);
}

// Builds the plug-in in stages, each relying on the one before: world, model, features, instance,
// ports, activation. On failure it writes the reason, frees what exists so far and returns NULL.
CorvaneLv2Plugin* corvane_lv2_open_bundle(const char* bundlePath, const char* uri, double sampleRate, uint32_t maxBlockSize,
                                          char* error, size_t errorSize)
{
    // Zeroed memory lets corvane_lv2_close work on a half-built plug-in: pointers not yet set are
    // NULL and counts are 0.
    CorvaneLv2Plugin* p = (CorvaneLv2Plugin*) calloc(1, sizeof(CorvaneLv2Plugin));
    if (p == NULL)
    {
        snprintf(error, errorSize, "out of memory");
        return NULL;
    }
    // Set by hand, as the zero from calloc would mean port 0.
    p->controlInput = noPort;
    p->controlOutput = noPort;
    p->world = lilv_world_new();
    /* A named bundle is loaded alone: lilv merges the data of every copy of a plug-in it
       finds into one model, so with an installed copy beside it the binary could be the
       installed one's. */
    if (bundlePath != NULL)
        loadBundle(p->world, bundlePath);
    else
        lilv_world_load_all(p->world);

    LilvNode* uriNode = lilv_new_uri(p->world, uri);
    p->plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(p->world), uriNode);
    lilv_node_free(uriNode);
    if (p->plugin == NULL)
    {
        snprintf(error, errorSize, "not installed");
        corvane_lv2_close(p);
        return NULL;
    }
    // Checked before instantiation, so that the message can name the feature instead of a bare
    // failure.
    if (findMissingFeature(p->plugin, error, errorSize))
    {
        corvane_lv2_close(p);
        return NULL;
    }

    LilvNode* name = lilv_plugin_get_name(p->plugin);
    // A plug-in without a name goes by its URI. The string is copied because the node is freed on
    // the next line.
    p->name = strdup(name != NULL ? lilv_node_as_string(name) : uri);
    lilv_node_free(name);

    setUpFeatures(p, sampleRate, maxBlockSize);
    // The forge maps its atom types through the same table, so they equal the URIDs compared
    // elsewhere.
    lv2_atom_forge_init(&p->forge, &p->map);
    p->instance = lilv_plugin_instantiate(p->plugin, sampleRate, p->features);
    if (p->instance == NULL)
    {
        snprintf(error, errorSize, "could not be instantiated");
        corvane_lv2_close(p);
        return NULL;
    }
    p->worker = (const LV2_Worker_Interface*) lilv_instance_get_extension_data(p->instance, LV2_WORKER__interface);

    if (!connectPorts(p, error, errorSize))
    {
        corvane_lv2_close(p);
        return NULL;
    }
    lilv_instance_activate(p->instance);
    return p;
}

// Accepts NULL and a plug-in that open could not finish. The instance goes first, since it holds
// pointers to the buffers, features and URID table freed after it; the world, which owns the
// plug-in's model, goes near the end.
void corvane_lv2_close(CorvaneLv2Plugin* p)
{
    if (p == NULL)
        return;
    if (p->instance != NULL)
    {
        lilv_instance_deactivate(p->instance);
        lilv_instance_free(p->instance);
    }
    for (uint32_t i = 0; i < p->numResponses; ++i)
        free(p->responses[i].data);
    // The port count is set before the arrays are allocated, so it can be non-zero while this one
    // is NULL. Entries of other port types are NULL, which free ignores.
    for (uint32_t i = 0; p->atomBuffers != NULL && i < p->numPorts; ++i)
        free(p->atomBuffers[i]);
    free(p->atomBuffers);
    free(p->controls);
    free(p->portIsInput);
    for (uint32_t i = 0; i < p->urids.count; ++i)
        free(p->urids.uris[i]);
    free(p->urids.uris);
    free(p->name);
    lilv_world_free(p->world);
    free(p);
}

// The string belongs to the plug-in and is valid until it is closed.
const char* corvane_lv2_name(const CorvaneLv2Plugin* p)
{
    return p->name;
}

// Writes the value into the slot its port is connected to, so the next run reads it. Returns 0 for
// an unknown symbol, an atom port or an output. The value is not limited to the port's range.
int corvane_lv2_set_control(CorvaneLv2Plugin* p, const char* symbol, float value)
{
    LilvNode* symbolNode = lilv_new_string(p->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(p->plugin, symbolNode);
    lilv_node_free(symbolNode);
    if (port == NULL)
        return 0;
    const uint32_t index = lilv_port_get_index(p->plugin, port);
    if (p->atomBuffers[index] != NULL || !p->portIsInput[index])
        return 0;
    p->controls[index] = value;
    return 1;
}

// A whole saved state with a single entry, passed to retrievePath as its handle.
typedef struct
{
    LV2_URID key;
    LV2_URID pathType;
    const char* path;
} PathProperty;

// Answers for the one property and returns NULL for any other key, which tells the plug-in that it
// was not saved. The size includes the terminator: "/a/b.wav" has 8 characters and is reported as
// 9 bytes.
static const void* retrievePath(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    const PathProperty* property = (const PathProperty*) handle;
    if (key != property->key)
        return NULL;
    *size = strlen(property->path) + 1;
    *type = property->pathType;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return property->path;
}

/* Paths in the restored state are absolute already. */
static char* keepPath(LV2_State_Map_Path_Handle handle, const char* path)
{
    (void) handle;
    // The plug-in owns the result and frees it, so it needs a copy of its own.
    return strdup(path);
}

// Makes the plug-in load a file by calling its restore method with a made-up state that holds only
// this path. Returns 0 if it has no state interface or if restore reports an error.
int corvane_lv2_restore_path(CorvaneLv2Plugin* p, const char* propertyUri, const char* path)
{
    const LV2_State_Interface* state = (const LV2_State_Interface*) lilv_instance_get_extension_data(p->instance, LV2_STATE__interface);
    if (state == NULL || state->restore == NULL)
        return 0;

    LV2_State_Map_Path mapPath = { NULL, keepPath, keepPath };
    const LV2_Feature mapPathFeature = { LV2_STATE__mapPath, &mapPath };
    const LV2_Feature* features[] = { &mapPathFeature, NULL };
    // This and the features live on the stack, which is enough because they are used during the
    // call to restore.
    PathProperty property = { mapUri(&p->urids, propertyUri), mapUri(&p->urids, LV2_ATOM__Path), path };
    return state->restore(lilv_instance_get_handle(p->instance), retrievePath, &property, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                          features)
           == LV2_STATE_SUCCESS;
}

/* Every waiting parameter as one patch:Set at the start of the run. */
static void writePendingParameters(CorvaneLv2Plugin* p, void* buffer)
{
    LV2_Atom_Forge* forge = &p->forge;
    // Starts again at the front of the buffer, replacing the empty sequence header written by
    // prepareAtomPorts. A message takes 72 bytes, so 256 of them and the 16-byte header come to
    // 18448, well within the 65536 available.
    lv2_atom_forge_set_buffer(forge, (uint8_t*) buffer, atomBufferBytes);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head(forge, &sequenceFrame, 0);
    for (uint32_t k = 0; k < p->numPending; ++k)
    {
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time(forge, 0);
        lv2_atom_forge_object(forge, &objectFrame, 0, p->patchSet);
        lv2_atom_forge_key(forge, p->patchProperty);
        lv2_atom_forge_urid(forge, p->pending[k].property);
        lv2_atom_forge_key(forge, p->patchValue);
        lv2_atom_forge_float(forge, p->pending[k].value);
        // Closes the object before the next event; otherwise the following message would be
        // counted into this one's size.
        lv2_atom_forge_pop(forge, &objectFrame);
    }
    lv2_atom_forge_pop(forge, &sequenceFrame);
    // The queue is emptied before the run, so each message is sent once.
    p->numPending = 0;
}

// Overwrites the value of a known property or appends a new one. When the table is full, new
// properties are dropped while known ones still update.
static void keepReported(CorvaneLv2Plugin* p, LV2_URID property, float value)
{
    for (uint32_t k = 0; k < p->numReported; ++k)
        if (p->reported[k].property == property)
        {
            p->reported[k].value = value;
            return;
        }
    if (p->numReported < maxParameters)
        p->reported[p->numReported++] = (ParameterValue) { property, value };
}

/* The plug-in announces its parameters' values with patch:Set on its control output. */
static void readReportedParameters(CorvaneLv2Plugin* p)
{
    if (p->controlOutput == noPort)
        return;
    const LV2_Atom_Sequence* sequence = (const LV2_Atom_Sequence*) p->atomBuffers[p->controlOutput];
    // The buffer was marked as a chunk before the run; if the plug-in wrote no sequence, that type
    // is still there and there is nothing to read.
    if (sequence->atom.type != p->atomSequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        const LV2_Atom_Object* object = (const LV2_Atom_Object*) &event->body;
        if (event->body.type != p->atomObject || object->body.otype != p->patchSet)
            continue;
        // Keys the object lacks leave these NULL, which the test below relies on.
        const LV2_Atom* property = NULL;
        const LV2_Atom* value = NULL;
        lv2_atom_object_get(object, p->patchProperty, &property, p->patchValue, &value, 0);
        // Values of other types, such as integers or paths, are passed over.
        if (property != NULL && property->type == p->atomUrid && value != NULL && value->type == p->atomFloat)
            keepReported(p, ((const LV2_Atom_URID*) property)->body, ((const LV2_Atom_Float*) value)->body);
    }
}

// Queues a message for the next run; 1 means queued, not that the plug-in accepted it. Setting the
// same property twice sends both messages in call order. Returns 0 without a control input or with
// a full queue.
int corvane_lv2_set_parameter(CorvaneLv2Plugin* p, const char* propertyUri, float value)
{
    if (p->controlInput == noPort || p->numPending == maxParameters)
        return 0;
    p->pending[p->numPending++] = (ParameterValue) { mapUri(&p->urids, propertyUri), value };
    return 1;
}

// Gives the last value the plug-in announced, not one merely requested through
// corvane_lv2_set_parameter. If nothing was announced for the property it returns 0 and leaves the
// value untouched.
int corvane_lv2_reported_parameter(const CorvaneLv2Plugin* p, const char* propertyUri, float* value)
{
    for (uint32_t k = 0; k < p->numReported; ++k)
    {
        // Compares URIs rather than mapping the argument, so asking about an unknown property adds
        // nothing to the table.
        const char* uri = unmapUri((LV2_URID_Unmap_Handle) &p->urids, p->reported[k].property);
        if (uri != NULL && strcmp(uri, propertyUri) == 0)
        {
            *value = p->reported[k].value;
            return 1;
        }
    }
    return 0;
}

// Called by lilv for each port value while a state is saved. The result points into the control
// array, and the tests match those of corvane_lv2_set_control, so what is saved can be set again.
static const void* portValue(const char* symbol, void* handle, uint32_t* size, uint32_t* type)
{
    CorvaneLv2Plugin* p = (CorvaneLv2Plugin*) handle;
    LilvNode* symbolNode = lilv_new_string(p->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(p->plugin, symbolNode);
    lilv_node_free(symbolNode);
    if (port == NULL)
        return NULL;
    const uint32_t index = lilv_port_get_index(p->plugin, port);
    if (p->atomBuffers[index] != NULL || !p->portIsInput[index])
        return NULL;
    *size = sizeof(float);
    *type = mapUri(&p->urids, LV2_ATOM__Float);
    return &p->controls[index];
}

// The counterpart of portValue when a state is restored; a value that is not a float is ignored.
static void setPortValue(const char* symbol, void* handle, const void* value, uint32_t size, uint32_t type)
{
    CorvaneLv2Plugin* p = (CorvaneLv2Plugin*) handle;
    if (size == sizeof(float) && type == mapUri(&p->urids, LV2_ATOM__Float))
        corvane_lv2_set_control(p, symbol, *(const float*) value);
}

/* Where a saved state says it came from; nothing is stored there. */
static const char* const stateUri = "urn:corvane:lv2-host-state";

// Captures the control values through portValue together with what the plug-in's own save method
// stores, and returns them as text. The caller releases it with corvane_lv2_free_text; NULL means
// no state could be made.
char* corvane_lv2_save_state(CorvaneLv2Plugin* p)
{
    LilvState* state = lilv_state_new_from_instance(p->plugin, p->instance, &p->map, NULL, NULL, NULL, NULL, portValue, p,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, NULL);
    if (state == NULL)
        return NULL;
    char* text = lilv_state_to_string(p->world, &p->map, &p->unmap, state, stateUri, NULL);
    lilv_state_free(state);
    return text;
}

// The text was allocated by lilv, so lilv has to free it.
void corvane_lv2_free_text(char* text)
{
    lilv_free(text);
}

// Takes ownership of the state and frees it. Returns 0 only for a NULL state: lilv_state_restore
// gives no result, so 1 does not prove that the plug-in accepted everything.
static int restore(CorvaneLv2Plugin* p, LilvState* state)
{
    if (state == NULL)
        return 0;
    lilv_state_restore(state, p->instance, setPortValue, p, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, NULL);
    lilv_state_free(state);
    return 1;
}

int corvane_lv2_restore_state(CorvaneLv2Plugin* p, const char* stateText)
{
    return restore(p, lilv_state_new_from_string(p->world, &p->map, stateText));
}

int corvane_lv2_load_preset(CorvaneLv2Plugin* p, const char* presetUri)
{
    LilvNode* preset = lilv_new_uri(p->world, presetUri);
    // The world may so far know only where the preset is described; its data has to be loaded
    // before a state can be built from it.
    lilv_world_load_resource(p->world, preset);
    const int restored = restore(p, lilv_state_new_from_world(p->world, &p->map, preset));
    lilv_node_free(preset);
    return restored;
}

// Needed before every run, because the plug-in overwrites the output headers and last run's input
// events must not be sent again.
static void prepareAtomPorts(CorvaneLv2Plugin* p)
{
    for (uint32_t i = 0; i < p->numPorts; ++i)
    {
        LV2_Atom_Sequence* sequence = (LV2_Atom_Sequence*) p->atomBuffers[i];
        if (sequence == NULL)
            continue;
        if (p->portIsInput[i])
        {
            sequence->atom.type = p->atomSequence;
            // An atom's size leaves out its own header, so an empty sequence still counts the 8
            // bytes of its body.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            if ((int) i == p->controlInput)
                writePendingParameters(p, p->atomBuffers[i]);
        }
        else
        {
            /* An output tells the plug-in its capacity as an empty chunk of that size. */
            sequence->atom.type = p->atomChunk;
            // 65536 less the 8-byte header leaves 65528.
            sequence->atom.size = atomBufferBytes - sizeof(LV2_Atom);
        }
    }
}

// Runs one block. Both outputs must be given even for a mono plug-in, and numSamples must not
// exceed the maxBlockSize passed to open.
void corvane_lv2_process(CorvaneLv2Plugin* p, const float* const* inputs, float* const* outputs, uint32_t numSamples)
{
    // Connected anew each time, as the caller may pass other buffers. A plug-in with one input
    // gets channel 0 alone.
    for (uint32_t k = 0; k < p->numAudioInputs; ++k)
        lilv_instance_connect_port(p->instance, p->audioInputs[k], (void*) inputs[k]);
    for (uint32_t k = 0; k < p->numAudioOutputs; ++k)
        lilv_instance_connect_port(p->instance, p->audioOutputs[k], outputs[k]);
    prepareAtomPorts(p);

    lilv_instance_run(p->instance, numSamples);
    deliverResponses(p);
    // Has to come before the next prepareAtomPorts, which resets the output buffer.
    readReportedParameters(p);

    // A mono result is copied to the second channel, so the caller always gets two.
    if (p->numAudioOutputs == 1)
        memcpy(outputs[1], outputs[0], numSamples * sizeof(float));
}
