// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-compare: the cost of each Corvane Reverb engine type through the whole plug-in,
// measured in the same run on the same input as the open-source reverbs users would pick
// instead, hosted as LV2 plug-ins. Cost is CPU time, or instructions counted by valgrind's
// callgrind. Run by hand; see --help.

#include "Lv2Host.h"
#include "CorvaneBuildPaths.h"
#include "tools/render/HostedPlugin.h"
#include "tools/render/RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CORVANE_HAS_CALLGRIND 1
#else
#define CORVANE_HAS_CALLGRIND 0
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSizes[] = { 32, 512 };

// Audio played before the timed runs, so that engines that are not selected have gone idle
// (they do after a second of silent output) and caches are warm.
constexpr double warmUpSeconds = 2.0;

// A contender counts as silent when its wet response to an impulse has less energy than this.
constexpr double silentEnergy = 1.0e-12;

// The convolution peer's impulse response: exponentially decaying noise falling 60 dB in this time.
constexpr double irDecaySeconds = 0.5;

// Audio per counted run in --instructions mode: counts do not vary from run to run, and
// callgrind runs the code about fifty times slower.
constexpr double defaultCountedSeconds = 2.0;

const char* const usage = R"(Usage: corvane-compare [--instructions] [--runs N] [--seconds S] [--ir-seconds S]
                       [--plugin BUNDLE] [--before BUNDLE]

Measures CPU seconds per second of 48 kHz stereo audio for the four Corvane Reverb engine
types (through the whole plug-in, 100 % wet, loaded from its VST3 bundle; and from the LV2
bundle, the build's or else the installed one, in the peers' host) and for open-source reverbs
hosted as LV2 plug-ins, at host blocks of 32 and 512 samples, all on the same noise input in
one run.

  --instructions   count instructions per stereo frame instead, under valgrind's callgrind
                   (started by the program itself; Debian package valgrind). Collection is on
                   only while a contender plays its input; the audio thread's instructions
                   are counted, the C library's allocator left out. One run per contender;
                   two runs print the same figures.
  --runs N         timed runs per contender, at least 5 (default 7); runs are interleaved
  --seconds S      audio per run in seconds (default 10; 2 with --instructions)
  --ir-seconds S   length of the convolution peer's true-stereo impulse response (default 1.0;
                   the room engine's own responses are 0.8 s)
  --plugin BUNDLE  the Corvane Reverb VST3 bundle to measure (default: this build's)
  --before BUNDLE  another build's bundle, measured in the same run as rows "before", with the
                   ratio of this build to it

Peers (Debian packages): Dragonfly Plate and Hall (dragonfly-reverb-lv2), zita-rev1
(guitarix-lv2), x42 zeroconvolv (x42-plugins).
)";

struct Options
{
    bool instructions = false;
    int runs = 7;
    double seconds = 0.0; // 0: the mode's default
    double irSeconds = 1.0;
    juce::File bundle;
    juce::File beforeBundle;
};

using ProcessFunction = std::function<void(const float* const* inputs, float* const* outputs, int numSamples)>;

// Which build of ours a row belongs to.
enum class Build
{
    peer,
    current,
    before,
};

struct Contender
{
    std::string kind; // spring, plate, hall or room
    std::string name;
    Build build = Build::peer;
    bool viaLv2 = false; // one of our rows, through the LV2 bundle
    bool silent = false;
    int blockSize = 0;
    ProcessFunction process;
    std::vector<double> costs;           // one per run: CPU seconds per second, or instructions per frame
    std::vector<double> realtimeFactors; // audio seconds per wall-clock second, one per run (CPU mode)

    bool ours() const { return build != Build::peer; }
};

//==============================================================================
// Our plug-in loaded from a bundle, the way a DAW loads it, one instance per contender.
struct CorvaneInstance
{
    CorvaneInstance(const juce::File& bundle, const char* reverbType, int blockSize)
        : plugin(bundle, sampleRate, blockSize)
    {
        plugin.setParameter("reverbType", reverbType);
        plugin.setParameter("reverbMix", "100");
        plugin.flushParameterChanges();
        auto& instance = plugin.getInstance();
        instance.setNonRealtime(true);
        instance.prepareToPlay(sampleRate, blockSize);
    }

    void process(const float* const* inputs, float* const* outputs, int numSamples)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy(inputs[ch], inputs[ch] + numSamples, outputs[ch]);
        juce::AudioBuffer<float> block(outputs, 2, numSamples);
        plugin.getInstance().processBlock(block, midi);
    }

    corvane::render::HostedPlugin plugin;
    juce::MidiBuffer midi;
};

struct Peer
{
    const char* kind;
    const char* name;
    const char* uri;
    const char* package;
    std::vector<std::pair<const char*, float>> controls; // full wet, decay near our default
    bool needsImpulseResponse;
};

const std::vector<Peer>& peers()
{
    static const std::vector<Peer> list {
        { "plate", "Dragonfly Plate", "urn:dragonfly:plate", "dragonfly-reverb-lv2", { { "dry_level", 0.0f }, { "decay", 2.0f } }, false },
        { "hall", "Dragonfly Hall", "https://github.com/michaelwillis/dragonfly-reverb", "dragonfly-reverb-lv2",
          { { "dry_level", 0.0f }, { "decay", 4.0f } }, false },
        { "hall", "zita-rev1", "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo", "guitarix-lv2",
          { { "DRY_WET_MIX", 1.0f }, { "MID_RT60", 4.0f } }, false },
        // Zero-latency (unbuffered) convolution, like the room engine's.
        { "room", "x42 zeroconvolv", "http://gareus.org/oss/lv2/zeroconvolv#CfgStereo", "x42-plugins", { { "buffered", 0.0f } }, true },
    };
    return list;
}

const char* const zeroconvolvImpulseResponse = "http://gareus.org/oss/lv2/zeroconvolv#ir";

//==============================================================================
juce::AudioBuffer<float> noise(int numChannels, double seconds, double decaySeconds, juce::int64 seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(numChannels, static_cast<int>(seconds * sampleRate));
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double envelope = decaySeconds > 0.0 ? std::pow(10.0, -3.0 * i / sampleRate / decaySeconds) : 1.0;
            buffer.setSample(ch, i, static_cast<float>(0.25 * envelope * (2.0 * random.nextDouble() - 1.0)));
        }
    return buffer;
}

bool writeImpulseResponse(const juce::File& file, double seconds)
{
    // Four channels: left in to left and right out, then right in to left and right out.
    const auto response = noise(4, seconds, irDecaySeconds, 42);
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, 4, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(response, 0, response.getNumSamples());
}

// Plays input through a contender in blocks of its size; returns the frames played.
int playBlocks(Contender& contender, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    int start = 0;
    for (; start + contender.blockSize <= input.getNumSamples(); start += contender.blockSize)
    {
        const float* inputs[] = { input.getReadPointer(0, start), input.getReadPointer(1, start) };
        float* outputs[] = { output.getWritePointer(0, start), output.getWritePointer(1, start) };
        contender.process(inputs, outputs, contender.blockSize);
    }
    return start;
}

// Plays input through a contender; returns CPU and wall-clock seconds.
std::pair<double, double> play(Contender& contender, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock(); // all threads of the process
    playBlocks(contender, input, output);
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return { cpuSeconds, wallSeconds };
}

//==============================================================================
// Instruction counting. The program starts itself again under callgrind with instrumentation
// and collection off; around each counted run it switches them on, dumps the counts under the
// row's name and reads the dump back. Threads are dumped apart: the main thread plays the
// audio, and the plug-ins' own threads (the VST3 wrapper's message thread, timers) wake at
// moments that vary from run to run.
const char* const dumpBaseVariable = "CORVANE_COMPARE_CALLGRIND_OUT";

// The C library's allocator is left out of the counts: JUCE's VST3 wrapper allocates a block's
// buffer on every block, and what that costs depends on what the other threads have done to
// the heap, so a row's count would move from run to run by up to a few tenths per frame.
const char* const allocatorFunctions[] = { "malloc", "free", "calloc", "realloc", "memalign", "posix_memalign", "aligned_alloc" };

bool runningUnderCallgrind()
{
#if CORVANE_HAS_CALLGRIND
    return RUNNING_ON_VALGRIND != 0 && std::getenv(dumpBaseVariable) != nullptr;
#else
    return false;
#endif
}

// The instructions the main thread executed in the dump with that sequence number; -1 when
// the dump cannot be read.
double readDumpInstructions(const std::string& base, int sequence)
{
    // callgrind names a dump base.<sequence>-<thread>, the main thread being 01.
    const juce::File dump(juce::String(base) + "." + juce::String(sequence) + "-01");
    for (const auto& line : juce::StringArray::fromLines(dump.loadFileAsString()))
        if (line.startsWith("totals:"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return -1.0;
}

// Instructions per frame of one run of the contender through the input.
double countInstructions(Contender& contender, const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
#if CORVANE_HAS_CALLGRIND
    static int dumps = 0;
    // Made before counting: an allocation outside a counted run would switch collection on.
    const std::string label = contender.name + " " + std::to_string(contender.blockSize);
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    const int frames = playBlocks(contender, input, output);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label.c_str());
    CALLGRIND_STOP_INSTRUMENTATION;
    const double instructions = readDumpInstructions(std::getenv(dumpBaseVariable), ++dumps);
    return instructions >= 0.0 && frames > 0 ? instructions / frames : 0.0;
#else
    juce::ignoreUnused(contender, input, output);
    return 0.0;
#endif
}

// Runs this program again under callgrind with the same arguments; returns its exit status.
int runUnderCallgrind(char* argv[])
{
#if CORVANE_HAS_CALLGRIND
    const juce::TemporaryFile dumpFolder;
    if (!dumpFolder.getFile().createDirectory())
    {
        std::fprintf(stderr, "corvane-compare: error: cannot create %s\n", dumpFolder.getFile().getFullPathName().toRawUTF8());
        return 1;
    }
    const std::string base = dumpFolder.getFile().getChildFile("callgrind.out").getFullPathName().toStdString();
    const std::string outFile = "--callgrind-out-file=" + base;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<std::string> arguments { "valgrind", "--tool=callgrind", "--quiet", "--instr-atstart=no", "--collect-atstart=no",
                                         "--separate-threads=yes", outFile };
    // Collection switches off on entering these and back on on leaving them.
    for (const char* function : allocatorFunctions)
        arguments.push_back(std::string("--toggle-collect=") + function);
    arguments.push_back(self);
    for (char** argument = argv + 1; *argument != nullptr; ++argument)
        arguments.emplace_back(*argument);

    const pid_t child = fork();
    if (child == 0)
    {
        setenv(dumpBaseVariable, base.c_str(), 1);
        std::vector<char*> pointers;
        for (auto& argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        execvp("valgrind", pointers.data());
        std::fprintf(stderr, "corvane-compare: error: cannot run valgrind (Debian package valgrind)\n");
        _exit(127);
    }
    int status = 1;
    if (child < 0 || waitpid(child, &status, 0) < 0)
        return 1;
    dumpFolder.getFile().deleteRecursively();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
#else
    juce::ignoreUnused(argv);
    std::fprintf(stderr, "corvane-compare: error: built without valgrind's headers (Debian package valgrind)\n");
    return 1;
#endif
}

// Whether the contender's response to an impulse, after its first 10 ms, is silent.
bool respondsSilently(Contender& contender)
{
    juce::AudioBuffer<float> impulse(2, static_cast<int>(sampleRate));
    impulse.clear();
    impulse.setSample(0, 0, 0.5f);
    impulse.setSample(1, 0, 0.5f);
    juce::AudioBuffer<float> response(2, impulse.getNumSamples());
    response.clear();
    play(contender, impulse, response);

    double energy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = static_cast<int>(0.01 * sampleRate); i < response.getNumSamples(); ++i)
            energy += static_cast<double>(response.getSample(ch, i)) * response.getSample(ch, i);
    return energy < silentEnergy;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string cpuModel()
{
    const juce::File cpuInfo("/proc/cpuinfo");
    for (const auto& line : juce::StringArray::fromLines(cpuInfo.loadFileAsString()))
        if (line.startsWith("model name"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().toStdString();
    return "unknown CPU";
}

// Sends stdout to the null device while it lives: some peers print their configuration
// there while they load, which would break up the table.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }

    ~QuietStdout()
    {
        std::fflush(stdout);
        if (saved >= 0)
        {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    }

private:
    int saved = -1;
};

//==============================================================================
class Comparison
{
public:
    explicit Comparison(const Options& o) : options(o) {}

    void addOurEngines(const juce::File& bundle, Build build)
    {
        const char* const kinds[] = { "spring", "plate", "hall", "room" };
        const char* const types[] = { "Spring", "Plate", "Hall", "Room" };
        for (const int blockSize : blockSizes)
            for (int type = 0; type < 4; ++type)
            {
                auto instance = std::make_shared<CorvaneInstance>(bundle, types[type], blockSize);
                Contender contender;
                contender.kind = kinds[type];
                contender.name = (build == Build::before ? "before " : "Corvane ") + std::string(types[type]);
                contender.build = build;
                contender.blockSize = blockSize;
                contender.process = [instance](const float* const* in, float* const* out, int n) { instance->process(in, out, n); };
                add(std::move(contender));
            }
    }

    // Our LV2 bundle in the peers' host, its parameters set with patch messages.
    void addOurLv2Bundle()
    {
        const char* const kinds[] = { "spring", "plate", "hall", "room" };
        const char* const names[] = { "Corvane Spring (LV2)", "Corvane Plate (LV2)", "Corvane Hall (LV2)", "Corvane Room (LV2)" };
        const juce::File buildBundle(CORVANE_LV2_BUNDLE_PATH);
        for (const int blockSize : blockSizes)
            for (int type = 0; type < 4; ++type)
            {
                char error[256] = {};
                std::shared_ptr<CorvaneLv2Plugin> plugin(
                    corvane_lv2_open_bundle(buildBundle.isDirectory() ? CORVANE_LV2_BUNDLE_PATH : nullptr, CORVANE_LV2_URI, sampleRate,
                                            static_cast<uint32_t>(blockSize), error, sizeof error),
                    corvane_lv2_close);
                if (plugin == nullptr)
                {
                    if (blockSize == blockSizes[0] && type == 0)
                        missing.push_back(std::string("Corvane Reverb (LV2, ") + CORVANE_LV2_URI + "): " + error + "; build it or run tools/run-main.sh");
                    continue;
                }
                const std::string parameterPrefix = std::string(CORVANE_LV2_URI) + ":";
                corvane_lv2_set_parameter(plugin.get(), (parameterPrefix + "reverbType").c_str(), static_cast<float>(type));
                corvane_lv2_set_parameter(plugin.get(), (parameterPrefix + "reverbMix").c_str(), 100.0f);

                addLv2(plugin, kinds[type], names[type], Build::current, blockSize);
            }
    }

    void addPeers(const juce::File& impulseResponse)
    {
        const QuietStdout quiet;
        for (const int blockSize : blockSizes)
            for (const auto& peer : peers())
            {
                char error[256] = {};
                std::shared_ptr<CorvaneLv2Plugin> plugin(corvane_lv2_open(peer.uri, sampleRate, static_cast<uint32_t>(blockSize), error, sizeof error),
                                                         corvane_lv2_close);
                if (plugin == nullptr)
                {
                    if (blockSize == blockSizes[0])
                        missing.push_back(std::string(peer.name) + " (" + peer.uri + "): " + error + "; Debian package " + peer.package);
                    continue;
                }
                for (const auto& [symbol, value] : peer.controls)
                    corvane_lv2_set_control(plugin.get(), symbol, value);
                if (peer.needsImpulseResponse)
                    corvane_lv2_restore_path(plugin.get(), zeroconvolvImpulseResponse, impulseResponse.getFullPathName().toRawUTF8());

                addLv2(plugin, peer.kind, peer.name, Build::peer, blockSize);
            }
    }

    void measure()
    {
        const auto input = noise(2, options.seconds, 0.0, 7);
        const auto warmUp = noise(2, warmUpSeconds, 0.0, 8);
        juce::AudioBuffer<float> output(2, std::max(input.getNumSamples(), warmUp.getNumSamples()));

        for (auto& contender : contenders)
            play(contender, warmUp, output);

        if (options.instructions)
        {
            for (auto& contender : contenders)
            {
                contender.costs.push_back(countInstructions(contender, input, output));
                std::fprintf(stderr, "\rcounted %d of %d", static_cast<int>(&contender - contenders.data()) + 1,
                             static_cast<int>(contenders.size()));
            }
            std::fprintf(stderr, "\r%20s\r", "");
            return;
        }

        // Runs are interleaved, so that slow drifts of the machine spread over all rows.
        for (int run = 0; run < options.runs; ++run)
        {
            for (auto& contender : contenders)
            {
                const auto [cpuSeconds, wallSeconds] = play(contender, input, output);
                contender.costs.push_back(cpuSeconds / options.seconds);
                contender.realtimeFactors.push_back(wallSeconds > 0.0 ? options.seconds / wallSeconds : 0.0);
            }
            std::fprintf(stderr, "\rrun %d of %d", run + 1, options.runs);
        }
        std::fprintf(stderr, "\r%20s\r", "");
    }

    void print() const
    {
        if (options.instructions)
        {
            std::printf("Corvane Reverb side-by-side: instructions per stereo frame at 48 kHz (callgrind)\n");
            std::printf("one counted run of %.1f s per row; the audio thread's instructions while the row plays its input,\n"
                        "without those of the C library's allocator (malloc, free)\n",
                        options.seconds);
            std::printf("vs peer = our count / the peer's count, same kind and block\n\n");
            std::printf("%-6s %5s  %-20s %14s  %s\n", "kind", "block", "engine or peer", "instr/frame", "vs peer");
        }
        else
        {
            std::printf("Corvane Reverb side-by-side: CPU seconds per second of 48 kHz stereo audio\n");
            std::printf("%s; %d runs of %.1f s each, interleaved; median [min, max]\n", cpuModel().c_str(), options.runs, options.seconds);
            std::printf("realtime = audio seconds per wall-clock second (median); vs peer = our CPU / the peer's CPU, same kind and block\n\n");
            std::printf("%-6s %5s  %-20s %-29s %9s  %s\n", "kind", "block", "engine or peer", "CPU s per s [min, max]", "realtime", "vs peer");
        }

        std::vector<double> spreads;
        for (const int blockSize : blockSizes)
        {
            for (const char* kind : { "spring", "plate", "hall", "room" })
                for (const auto& contender : contenders)
                    if (contender.blockSize == blockSize && contender.kind == kind)
                    {
                        printRow(contender);
                        const double middle = median(contender.costs);
                        if (middle > 0.0)
                            spreads.push_back(spread(contender) / middle);
                    }
            std::printf("\n");
        }

        std::printf("* silent: the engine type is not implemented yet; its figure is the cost of the plug-in around it.\n");
        if (options.instructions)
            std::printf("Counts cover the audio thread only, and see neither vector width nor cache misses: x42 zeroconvolv\n"
                        "convolves most of its response on threads of its own, so it counts less than it costs, and its count\n"
                        "moves a little from run to run with their timing; compare with the CPU table.\n");
        if (!options.instructions && !spreads.empty())
            std::printf("Machine noise: the spread (max - min) / median of the runs is %.1f %% for the median row, %.1f %% at worst.\n",
                        100.0 * median(spreads), 100.0 * *std::max_element(spreads.begin(), spreads.end()));
        for (const auto& line : missing)
            std::printf("Not measured: %s\n", line.c_str());
    }

private:
    void add(Contender contender)
    {
        contender.silent = respondsSilently(contender);
        contenders.push_back(std::move(contender));
    }

    // An LV2 plug-in in the peers' host: a peer, or our own bundle.
    void addLv2(std::shared_ptr<CorvaneLv2Plugin> plugin, const std::string& kind, const std::string& name, Build build, int blockSize)
    {
        Contender contender;
        contender.kind = kind;
        contender.name = name;
        contender.build = build;
        contender.viaLv2 = build != Build::peer;
        contender.blockSize = blockSize;
        contender.process = [plugin](const float* const* in, float* const* out, int n) {
            corvane_lv2_process(plugin.get(), in, out, static_cast<uint32_t>(n));
        };
        // One block lets the plug-in take over what it was given: the settings sent as
        // messages, or what it loaded (the worker's reply arrives after a run).
        juce::AudioBuffer<float> silence(2, blockSize), ignored(2, blockSize);
        silence.clear();
        play(contender, silence, ignored);
        add(std::move(contender));
    }

    static double spread(const Contender& c)
    {
        const auto [low, high] = std::minmax_element(c.costs.begin(), c.costs.end());
        return *high - *low;
    }

    // Ratios of one of our rows to the peers of its kind and block, and of this build's row
    // to the before build's.
    std::string ratios(const Contender& c, double cost) const
    {
        std::string versus;
        auto append = [&versus](double ratio, const std::string& name) {
            char text[96];
            std::snprintf(text, sizeof text, "%s%.3f x %s", versus.empty() ? "" : ", ", ratio, name.c_str());
            versus += text;
        };
        for (const auto& other : contenders)
            if (other.kind == c.kind && other.blockSize == c.blockSize)
            {
                if (!other.ours())
                    append(cost / median(other.costs), other.name);
                else if (c.build == Build::current && other.build == Build::before && other.viaLv2 == c.viaLv2)
                    append(cost / median(other.costs), "before");
            }
        if (versus.empty())
            versus = c.kind == "spring" ? "no peer" : "peer not installed";
        return versus;
    }

    void printRow(const Contender& c) const
    {
        const double cost = median(c.costs);
        const std::string versus = c.ours() ? ratios(c, cost) : std::string();
        const std::string name = c.name + (c.silent ? " *" : "");
        if (options.instructions)
        {
            std::printf("%-6s %5d  %-20s %14.1f  %s\n", c.kind.c_str(), c.blockSize, name.c_str(), cost, versus.c_str());
            return;
        }
        const auto [low, high] = std::minmax_element(c.costs.begin(), c.costs.end());
        char figures[64];
        std::snprintf(figures, sizeof figures, "%.5f [%.5f, %.5f]", cost, *low, *high);
        std::printf("%-6s %5d  %-20s %-29s %8.1fx  %s\n", c.kind.c_str(), c.blockSize, name.c_str(), figures, median(c.realtimeFactors),
                    versus.c_str());
    }

    Options options;
    std::vector<Contender> contenders;
    std::vector<std::string> missing;
};

bool parseOptions(int argc, char* argv[], Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--instructions")
            options.instructions = true;
        else if (argument == "--runs" && hasValue)
            options.runs = std::atoi(argv[++i]);
        else if (argument == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (argument == "--ir-seconds" && hasValue)
            options.irSeconds = std::atof(argv[++i]);
        else if (argument == "--plugin" && hasValue)
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        else if (argument == "--before" && hasValue)
            options.beforeBundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[++i]);
        else
            return false;
    }
    if (options.seconds == 0.0)
        options.seconds = options.instructions ? defaultCountedSeconds : 10.0;
    if (options.bundle == juce::File())
        options.bundle = corvane::render::HostedPlugin::findDefaultBundle();
    return (options.instructions || options.runs >= 5) && options.seconds >= 0.1 && options.irSeconds >= 0.01;
}
} // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
    {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!parseOptions(argc, argv, options))
    {
        std::fputs(usage, stderr);
        return 2;
    }
    if (options.instructions && !runningUnderCallgrind())
        return runUnderCallgrind(argv);

    juce::ScopedJuceInitialiser_GUI juce;
    // A DAW's audio thread flushes denormals; every contender gets the same.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();

    const juce::TemporaryFile impulseResponse(".wav");
    if (!writeImpulseResponse(impulseResponse.getFile(), options.irSeconds))
    {
        std::fprintf(stderr, "corvane-compare: error: cannot write the impulse response %s\n",
                     impulseResponse.getFile().getFullPathName().toRawUTF8());
        return 1;
    }

    Comparison comparison(options);
    const char* option = "--plugin";
    try
    {
        comparison.addOurEngines(options.bundle, Build::current);
        option = "--before";
        if (options.beforeBundle != juce::File())
            comparison.addOurEngines(options.beforeBundle, Build::before);
    }
    catch (const corvane::render::RenderError& error)
    {
        std::fprintf(stderr, "corvane-compare: error: %s: %s\n", option, error.what());
        return 1;
    }
    comparison.addOurLv2Bundle();
    comparison.addPeers(impulseResponse.getFile());
    comparison.measure();
    comparison.print();
    return 0;
}
