// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace corvane::render
{
// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar
{
public:
    explicit ProgressBar(bool wanted);
    ~ProgressBar();

    void update(double fraction);

private:
    bool enabled = false;
    int lastPercent = -1;
};

bool isTerminal(int fileDescriptor);
} // namespace corvane::render
