// SPDX-License-Identifier: GPL-3.0-or-later
#include "rooms/RoomRecordings.h"

#include "dsp/Random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane::rooms
{
namespace
{
constexpr double pi = 3.141592653589793238463;
constexpr double rate = sampleRateHz;
constexpr double speedOfSoundMetresPerSecond = 343.0;
// ln 1000: a decay of T seconds falls by this many nepers of amplitude (60 dB) in T.
constexpr double sixtyDbNepers = 6.907755278982137;

// Octave bands of the diffuse tail, with each band's decay relative to the 1 kHz decay (walls
// and air absorb the top more, the low mids ring longest) and its level.
constexpr int numBands = 7;
constexpr double bandCentresHz[numBands] = { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };
constexpr double bandDecayRatios[numBands] = { 0.95, 1.08, 1.04, 0.96, 0.9, 0.8, 0.68 };
constexpr double bandLevels[numBands] = { 1.0, 0.85, 0.7, 0.55, 0.4, 0.27, 0.13 };
// Octave bands overlap at this quality (one octave between the -3 dB points).
constexpr double bandQ = 1.41;

// The direct sound reaches the nearer microphone at this level.
constexpr double directLevel = 0.03;
// The diffuse tail's level at its start, relative to the direct sound: set so that the room
// sounds as loud as the plate and the hall at the same mix and input.
constexpr double tailLevel = 3.8;
// Reflections are found up to this many wall bounces per axis.
constexpr int maxImageOrder = 12;
// Early reflections lose their top at every bounce: a one-pole low-pass at this corner.
constexpr double reflectionLowPassHz = 9000.0;
// The end of each file fades out over this long.
constexpr double endFadeSeconds = 0.03;

// Sources stand towards the back wall; the microphones face them from the front third.
constexpr double sourceDepthRatio = 0.78;
constexpr double sourceWidthRatios[2] = { 0.3, 0.7 };
constexpr double sourceHeightMetres = 1.5;
constexpr double microphoneDepthRatio = 0.3;
constexpr double microphoneHeightMetres = 1.4;

struct Point
{
    double x, y, z;
};

// Second-order section in transposed direct form II.
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// RBJ designs: the lowest band is a low-pass, the highest a high-pass, the others band-passes.
Section bandFilter(int band)
{
    const double f = bandCentresHz[band];
    Section s;
    if (band == 0 || band == numBands - 1)
    {
        const double corner = band == 0 ? f * std::sqrt(2.0) : f / std::sqrt(2.0);
        const double w = 2.0 * pi * corner / rate;
        const double cw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * 0.7071068);
        const double norm = 1.0 + alpha;
        const double sign = band == 0 ? 1.0 : -1.0;
        s.b0 = s.b2 = (1.0 - sign * cw) / 2.0 / norm;
        s.b1 = sign * (1.0 - sign * cw) / norm;
        s.a1 = -2.0 * cw / norm;
        s.a2 = (1.0 - alpha) / norm;
        return s;
    }
    const double w = 2.0 * pi * f / rate;
    const double alpha = std::sin(w) / (2.0 * bandQ);
    s.b0 = alpha / (1.0 + alpha);
    s.b2 = -s.b0;
    s.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    s.a2 = (1.0 - alpha) / (1.0 + alpha);
    return s;
}

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The image of coordinate p in a room [0, length] mirrored m times (m < 0: first off the wall
// at 0): m L + p for even m, m L + L - p for odd m. It takes |m| bounces.
double imageCoordinate(int m, double p, double length)
{
    return m * length + ((m % 2 == 0) ? p : length - p);
}

// Direct sound and early reflections from `source` to `microphone`, added into `out` with a
// linearly interpolated fractional delay, fading out between half and all of earlySeconds.
void addEarlySound(std::vector<double>& out, const RoomDesign& room, const Point& source, const Point& microphone,
                   double referenceMetres, double earlySeconds)
{
    const double beta = std::sqrt(1.0 - room.wallAbsorption); // pressure reflection per bounce
    std::vector<double> reflections(out.size(), 0.0);
    auto addImpulse = [](std::vector<double>& target, double delaySamples, double amplitude) {
        const auto i = static_cast<size_t>(delaySamples);
        if (i + 1 >= target.size())
            return;
        const double t = delaySamples - static_cast<double>(i);
        target[i] += amplitude * (1.0 - t);
        target[i + 1] += amplitude * t;
    };

    for (int mx = -maxImageOrder; mx <= maxImageOrder; ++mx)
        for (int my = -maxImageOrder; my <= maxImageOrder; ++my)
            for (int mz = -maxImageOrder; mz <= maxImageOrder; ++mz)
            {
                const Point image { imageCoordinate(mx, source.x, room.widthMetres),
                                    imageCoordinate(my, source.y, room.depthMetres),
                                    imageCoordinate(mz, source.z, room.heightMetres) };
                const double metres = distance(image, microphone);
                const double seconds = metres / speedOfSoundMetresPerSecond;
                if (seconds >= earlySeconds)
                    continue;
                const int bounces = std::abs(mx) + std::abs(my) + std::abs(mz);
                // Raised-cosine fade over the second half of the early window.
                const double fadePosition = std::clamp(2.0 * seconds / earlySeconds - 1.0, 0.0, 1.0);
                const double fade = 0.5 + 0.5 * std::cos(pi * fadePosition);
                const double amplitude = directLevel * referenceMetres / metres * std::pow(beta, bounces) * fade;
                addImpulse(bounces == 0 ? out : reflections, seconds * rate, amplitude);
            }

    const double c = 1.0 - std::exp(-2.0 * pi * reflectionLowPassHz / rate);
    double y = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
    {
        y += c * (reflections[k] - y);
        out[k] += y;
    }
}
} // namespace

const std::array<RoomDesign, numRooms>& roomDesigns()
{
    // A walk-in closet, a vocal booth and a small studio room; the microphone spacings and the
    // 1 kHz decays are the ones the engine's response shaping assumes for each room.
    static const std::array<RoomDesign, numRooms> designs { {
        { "room_closet.wav", 1.4, 1.1, 2.3, 0.72, 0.32, 0.18, 7001 },
        { "room_booth.wav", 2.2, 1.8, 2.4, 1.08, 0.34, 0.25, 7002 },
        { "room_small.wav", 4.2, 3.4, 2.7, 1.62, 0.3, 0.34, 7003 },
    } };
    return designs;
}

std::vector<float> synthesiseRoom(const RoomDesign& room)
{
    const Point microphones[2] = {
        { 0.5 * (room.widthMetres - room.microphoneSpacingMetres), microphoneDepthRatio * room.depthMetres, microphoneHeightMetres },
        { 0.5 * (room.widthMetres + room.microphoneSpacingMetres), microphoneDepthRatio * room.depthMetres, microphoneHeightMetres },
    };
    const Point sources[2] = {
        { sourceWidthRatios[0] * room.widthMetres, sourceDepthRatio * room.depthMetres, sourceHeightMetres },
        { sourceWidthRatios[1] * room.widthMetres, sourceDepthRatio * room.depthMetres, sourceHeightMetres },
    };
    // Reflections stay distinct for about the time sound needs to cross the room twice; after
    // that the diffuse tail has taken over.
    const double longestSideMetres = std::max({ room.widthMetres, room.depthMetres, room.heightMetres });
    const double earlySeconds = 2.0 * 2.0 * longestSideMetres / speedOfSoundMetresPerSecond;

    dsp::RandomLcg random(room.seed);
    auto noise = [&random]() { return random.nextSigned(); };

    std::vector<std::vector<double>> channels(numChannels, std::vector<double>(numFrames, 0.0));
    for (int s = 0; s < 2; ++s)
    {
        const double nearestMetres = std::min(distance(sources[s], microphones[0]), distance(sources[s], microphones[1]));
        const double arrivalSeconds = nearestMetres / speedOfSoundMetresPerSecond;

        // Three noises per source: one both microphones share, one for each microphone.
        std::vector<double> common(numFrames), own[2] = { std::vector<double>(numFrames), std::vector<double>(numFrames) };
        for (int k = 0; k < numFrames; ++k)
        {
            common[static_cast<size_t>(k)] = noise();
            own[0][static_cast<size_t>(k)] = noise();
            own[1][static_cast<size_t>(k)] = noise();
        }

        for (int m = 0; m < 2; ++m)
        {
            auto& out = channels[static_cast<size_t>(2 * s + m)];
            addEarlySound(out, room, sources[s], microphones[m], nearestMetres, earlySeconds);

            for (int band = 0; band < numBands; ++band)
            {
                // Coherence of a diffuse field between two points: sin(kd) / kd.
                const double theta = 2.0 * pi * bandCentresHz[band] * room.microphoneSpacingMetres / speedOfSoundMetresPerSecond;
                const double rho = std::abs(std::sin(theta) / theta);
                const double q = std::sqrt(1.0 - rho * rho);
                const double decaySeconds = room.midDecaySeconds * bandDecayRatios[band];
                const double buildUpSeconds = earlySeconds / 3.0;
                // Two sections in cascade, so that a band's skirts fall fast enough for each
                // octave to ring out at its own rate.
                auto first = bandFilter(band);
                auto second = bandFilter(band);
                for (int k = 0; k < numFrames; ++k)
                {
                    const double y = second.process(first.process(rho * common[static_cast<size_t>(k)] + q * own[m][static_cast<size_t>(k)]));
                    const double t = k / rate - arrivalSeconds;
                    if (t <= 0.0)
                        continue;
                    const double envelope = (1.0 - std::exp(-t / buildUpSeconds)) * std::exp(-sixtyDbNepers * t / decaySeconds);
                    out[static_cast<size_t>(k)] += directLevel * tailLevel * bandLevels[band] * envelope * y;
                }
            }
        }
    }

    const int fadeFrames = static_cast<int>(endFadeSeconds * rate);
    std::vector<float> interleaved(static_cast<size_t>(numFrames * numChannels));
    for (int k = 0; k < numFrames; ++k)
    {
        const int left = numFrames - k;
        const double fade = left < fadeFrames ? static_cast<double>(left) / fadeFrames : 1.0;
        for (int c = 0; c < numChannels; ++c)
            interleaved[static_cast<size_t>(k * numChannels + c)] = static_cast<float>(channels[static_cast<size_t>(c)][static_cast<size_t>(k)] * fade);
    }
    return interleaved;
}

std::vector<std::uint8_t> encodeWave(const std::vector<float>& interleaved)
{
    std::vector<std::uint8_t> bytes;
    auto put32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto putTag = [&bytes](const char* tag) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(tag[i]));
    };

    constexpr std::uint16_t ieeeFloatFormat = 3;
    constexpr std::uint16_t bytesPerSample = 4;
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * bytesPerSample);
    bytes.reserve(44 + dataBytes);
    putTag("RIFF");
    put32(36 + dataBytes);
    putTag("WAVE");
    putTag("fmt ");
    put32(16);
    put16(ieeeFloatFormat);
    put16(numChannels);
    put32(sampleRateHz);
    put32(sampleRateHz * numChannels * bytesPerSample);
    put16(numChannels * bytesPerSample);
    put16(8 * bytesPerSample);
    putTag("data");
    put32(dataBytes);
    for (float sample : interleaved)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        put32(bits);
    }
    return bytes;
}

std::vector<std::uint8_t> makeRoomFile(int index)
{
    return encodeWave(synthesiseRoom(roomDesigns()[static_cast<size_t>(index)]));
}
} // namespace corvane::rooms
