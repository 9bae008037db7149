// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ProductInfo.h"

#include <string>

namespace corvane::tools
{
// The --version text of a command-line tool: its own version, then the product's it ships
// with, in the form help2man reads (the second line becomes the manual page's AUTHOR section).
inline std::string versionText(const std::string& toolName, const std::string& toolVersion)
{
    return toolName + " " + toolVersion + "\nWritten by " + product::vendor + " for " + product::name + " "
           + product::version + ".\n";
}
} // namespace corvane::tools
