// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-make-demo: synthesises the dry demo material that tools/render-demo.sh plays
// through the plug-in (a plucked phrase and a drum hit) and an impulse for measuring the
// engines' responses, stereo, 48 kHz, 16-bit FLAC. The files are committed; this program is
// how they were made, and remakes them bit for bit.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Both files peak here, leaving the reverb room above the dry signal.
constexpr float peakLevelDb = -3.0f;

// Fade at each file's end, so that no file stops on a click.
constexpr double endFadeSeconds = 0.05;

// A plucked string after Karplus and Strong (1983): a burst of noise circulating in a delay
// line of one period, averaged with its neighbour on every pass.
void addPluck(juce::AudioBuffer<float>& out, double startSeconds, double frequencyHz, float pan, juce::Random& random)
{
    const int periodSamples = static_cast<int>(std::round(sampleRate / frequencyHz));
    // Loss per pass that lets a note ring for about two seconds.
    const float passGain = static_cast<float>(std::pow(10.0, -3.0 / (2.0 * frequencyHz)));
    std::vector<float> line(static_cast<size_t>(periodSamples));
    float smoothed = 0.0f;
    for (auto& sample : line)
    {
        // Lightly low-passed noise: a softer pick than white noise.
        smoothed += 0.5f * ((2.0f * random.nextFloat() - 1.0f) - smoothed);
        sample = smoothed;
    }

    const int start = static_cast<int>(startSeconds * sampleRate);
    const float left = std::sqrt(0.5f * (1.0f - pan));
    const float right = std::sqrt(0.5f * (1.0f + pan));
    float previous = 0.0f;
    for (int i = start, n = 0; i < out.getNumSamples(); ++i, ++n)
    {
        auto& sample = line[static_cast<size_t>(n % periodSamples)];
        const float current = sample;
        sample = passGain * 0.5f * (current + previous);
        previous = current;
        out.addSample(0, i, left * current);
        out.addSample(1, i, right * current);
    }
}

juce::AudioBuffer<float> pluckedPhrase(juce::Random& random)
{
    struct Note
    {
        double startSeconds, frequencyHz;
        float pan;
    };
    // A minor arpeggio up and back, the last note left to ring.
    const Note phrase[] = { { 0.0, 220.00, -0.4f }, { 0.3, 261.63, 0.3f }, { 0.6, 329.63, -0.2f },
                            { 0.9, 440.00, 0.4f },  { 1.2, 392.00, -0.3f }, { 1.5, 329.63, 0.2f } };
    juce::AudioBuffer<float> out(2, static_cast<int>(3.0 * sampleRate));
    out.clear();
    for (const auto& note : phrase)
        addPluck(out, note.startSeconds, note.frequencyHz, note.pan, random);
    return out;
}

juce::AudioBuffer<float> drumHit(juce::Random& random)
{
    juce::AudioBuffer<float> out(2, static_cast<int>(1.2 * sampleRate));
    out.clear();

    // Kick: a sine falling from 140 to 50 Hz within a few tens of milliseconds.
    double phase = 0.0;
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        phase += 2.0 * pi * (50.0 + 90.0 * std::exp(-t / 0.04)) / sampleRate;
        const auto kick = static_cast<float>(std::sin(phase) * std::exp(-t / 0.12));
        out.addSample(0, i, kick);
        out.addSample(1, i, kick);
    }

    // Snare at 0.6 s, a little right of centre: a 190 Hz body and a band of noise around
    // 3 kHz from a two-pole resonator.
    const int snareStart = static_cast<int>(0.6 * sampleRate);
    const double radius = 0.97;
    const double a1 = -2.0 * radius * std::cos(2.0 * pi * 3000.0 / sampleRate);
    const double a2 = radius * radius;
    double y1 = 0.0, y2 = 0.0;
    for (int i = snareStart; i < out.getNumSamples(); ++i)
    {
        const double t = (i - snareStart) / sampleRate;
        const double y = (2.0 * random.nextDouble() - 1.0) - a1 * y1 - a2 * y2;
        y2 = y1;
        y1 = y;
        const auto snare = static_cast<float>(0.08 * y * std::exp(-t / 0.07) + 0.6 * std::sin(2.0 * pi * 190.0 * t) * std::exp(-t / 0.05));
        out.addSample(0, i, 0.8f * snare);
        out.addSample(1, i, 1.0f * snare);
    }
    return out;
}

// A single sample at half scale in both channels, then silence.
juce::AudioBuffer<float> impulse()
{
    juce::AudioBuffer<float> out(2, static_cast<int>(0.01 * sampleRate));
    out.clear();
    out.setSample(0, 0, 0.5f);
    out.setSample(1, 0, 0.5f);
    return out;
}

void finish(juce::AudioBuffer<float>& audio)
{
    audio.applyGain(juce::Decibels::decibelsToGain(peakLevelDb) / audio.getMagnitude(0, audio.getNumSamples()));
    const int fade = static_cast<int>(endFadeSeconds * sampleRate);
    audio.applyGainRamp(audio.getNumSamples() - fade, fade, 1.0f, 0.0f);
}

bool writeFlac(const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::FlacAudioFormat().createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(audio.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fputs("Usage: corvane-make-demo FOLDER\nWrites pluck-phrase.flac, drum-hit.flac and impulse.flac into FOLDER.\n", stderr);
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    juce::Random random(20240611);
    auto phrase = pluckedPhrase(random);
    auto drums = drumHit(random);
    finish(phrase);
    finish(drums);

    auto click = impulse();
    for (const auto& [name, audio] : { std::pair { "pluck-phrase.flac", &phrase }, std::pair { "drum-hit.flac", &drums },
                                       std::pair { "impulse.flac", &click } })
    {
        if (!writeFlac(folder.getChildFile(name), *audio))
        {
            std::fprintf(stderr, "corvane-make-demo: error: cannot write %s\n", folder.getChildFile(name).getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("%s\n", folder.getChildFile(name).getFullPathName().toRawUTF8());
    }
    return 0;
}
