// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include "RenderError.h"

#include <filesystem>
#include <system_error>

namespace corvane::render
{
namespace
{
// Checks the target up front, hands out a stream on a temporary file and finally moves that file
// over the target, so the order is constructor, createStream, writing and closing, commit. Each
// failed step throws a file RenderError worded by failure. If commit is not reached, the temporary
// file is deleted with the object. Both rename paths go through UTF-8, so names beyond ASCII
// survive.
std::filesystem::path toPath(const juce::File& file)
{
    return std::filesystem::u8path(file.getFullPathName().toStdString());
}
} // namespace

OutputFile::OutputFile(const juce::File& targetFile, std::string description)
    : target(targetFile), what(std::move(description)), temporary(targetFile)
{
    if (target.isDirectory())
        throw fileError(failure("it is a folder"));
    if (!target.getParentDirectory().isDirectory())
        throw fileError(failure("the folder " + target.getParentDirectory().getFullPathName() + " does not exist"));
}

std::unique_ptr<juce::FileOutputStream> OutputFile::createStream()
{
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    // A FileOutputStream reports a failed open through its status, not by throwing.
    if (!stream->openedOk())
        throw fileError(failure(stream->getStatus().getErrorMessage()));
    return stream;
}

void OutputFile::commit()
{
    // std::filesystem::rename replaces an existing target in one step (rename(2), or
    // MoveFileEx with replacement on Windows); JUCE's moveFileTo deletes it first.
    std::error_code error;
    std::filesystem::rename(toPath(temporary.getFile()), toPath(target), error);
    if (error)
        throw fileError(failure(error.message()));
}

std::string OutputFile::failure(const juce::String& reason) const
{
    return "cannot write " + what + " '" + target.getFullPathName().toStdString() + "': " + reason.toStdString();
}
} // namespace corvane::render
