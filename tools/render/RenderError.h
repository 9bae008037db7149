// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace corvane::render
{
// Exit statuses of corvane-render.
enum ExitStatus
{
    exitOk = 0,
    exitFileError = 1,  // input, output, state file or plug-in could not be used
    exitUsageError = 2, // options, presets, parameters or values the user gave are wrong
};

// A failure that ends the program with one line on stderr and a non-zero exit status.
class RenderError : public std::runtime_error
{
public:
    RenderError(ExitStatus status, const std::string& message) : std::runtime_error(message), exitStatus(status) {}

    const ExitStatus exitStatus;
};

inline RenderError usageError(const std::string& message) { return { exitUsageError, message }; }
inline RenderError fileError(const std::string& message) { return { exitFileError, message }; }
} // namespace corvane::render
