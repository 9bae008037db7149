// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three small-room responses the room engine convolves with, synthesised: a closet, a
// vocal booth and a small room. Each is a true-stereo set of four responses (left source
// heard at the left and right microphones, then the right source at both), built from the
// direct sound, image-source early reflections of a shoebox room and a diffuse tail whose
// decay depends on frequency. Plain C++ without JUCE; the same bytes on every run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::rooms
{
inline constexpr int numRooms = 3;
inline constexpr int numChannels = 4;
inline constexpr int sampleRateHz = 48000;
inline constexpr int numFrames = 38400; // 0.8 s

struct RoomDesign
{
    const char* fileName;           // "room_closet.wav" ...
    double widthMetres;             // x: along the microphone pair
    double depthMetres;             // y: from the microphones towards the sources
    double heightMetres;            // z
    double microphoneSpacingMetres; // between the left and right microphone
    double wallAbsorption;          // energy absorbed per reflection, 0 .. 1
    double midDecaySeconds;         // the diffuse tail's 60 dB decay at 1 kHz
    std::uint64_t seed;             // of the tail's noise
};

// Closet, booth, small room, in the order the engine loads them.
const std::array<RoomDesign, numRooms>& roomDesigns();

// Frame-interleaved samples: frame k holds the left source at the left and right microphone,
// then the right source at both.
std::vector<float> synthesiseRoom(const RoomDesign& room);

// A RIFF/WAVE file (IEEE float, 32 bit, 4 channels, 48 kHz) of the interleaved samples.
std::vector<std::uint8_t> encodeWave(const std::vector<float>& interleaved);

// The complete file of room `index` (0 .. 2).
std::vector<std::uint8_t> makeRoomFile(int index);
} // namespace corvane::rooms
