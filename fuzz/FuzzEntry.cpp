// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer's entry points for one target; CORVANE_FUZZ_TARGET names its function.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    corvane::fuzz::initialiseOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return corvane::fuzz::CORVANE_FUZZ_TARGET(data, size);
}
