// SPDX-License-Identifier: GPL-3.0-or-later
// corvane-fuzz-seeds OUTPUT_DIR: writes every fuzz target's seed corpus, the files the product
// itself writes, into OUTPUT_DIR/<target>/.
#include "fuzz/FuzzSupport.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvane-fuzz-seeds OUTPUT_DIR\n";
        return 2;
    }
    corvane::fuzz::initialiseOnce();
    // A relative argument is taken from the working directory, while getChildFile() uses an
    // absolute path as it stands.
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    for (const auto& info : corvane::fuzz::targets)
    {
        const auto folder = output.getChildFile(info.name);
        // An existing folder counts as success, so the tool can run again over an earlier corpus.
        if (folder.createDirectory().failed())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }
        const auto seeds = corvane::fuzz::makeSeeds(info.name);
        // A seed of the same name is replaced. Other files in the folder stay, so inputs kept
        // there under different names survive a rerun.
        for (const auto& [name, data] : seeds)
            if (!folder.getChildFile("seed-" + name).replaceWithData(data.getData(), data.getSize()))
            {
                std::cerr << "cannot write into " << folder.getFullPathName() << "\n";
                return 1;
            }
        std::cout << info.name << ": " << seeds.size() << " seeds\n";
    }
    return 0;
}
