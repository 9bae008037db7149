// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/UpdateCheck.h"

#include <functional>
#include <memory>

namespace corvane
{
// What all plug-in instances of a process share: one update check. Every processor holds a
// strong reference from its constructor to its destructor, so the context lives while any
// instance does; the last one to go destroys it, which stops a running check.
class Shared
{
public:
    using UpdateCheckFactory = std::function<std::unique_ptr<UpdateCheck>()>;

    // The process's context, made on first use (or again after the last one was destroyed).
    static std::shared_ptr<Shared> getShared();

    // Replaces how the next context makes its update check (by default the shipped check,
    // UpdateCheck::createDefault); a factory returning null makes a context without one.
    // Returns the previous factory. For test programs, which must never reach the network.
    static UpdateCheckFactory setUpdateCheckFactory(UpdateCheckFactory factory);

    explicit Shared(std::unique_ptr<UpdateCheck> check) : updateCheck(std::move(check)) {}

    // Null when this context has no update check.
    UpdateCheck* getUpdateCheck() const noexcept { return updateCheck.get(); }

    // Message thread: starts the once-per-process check (see UpdateCheck::startUpdateCheck).
    void startUpdateCheck();
    bool isUpdateAvailable() const noexcept;

private:
    const std::unique_ptr<UpdateCheck> updateCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Shared)
};
} // namespace corvane
