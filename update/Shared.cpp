// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/Shared.h"

namespace corvane
{
namespace
{
// The process-wide slot: a weak reference, so the slot alone keeps nothing alive, and the
// factory for the next context. Both are guarded by the spin lock.
struct SharedSlot
{
    juce::SpinLock lock;
    std::weak_ptr<Shared> current;
    Shared::UpdateCheckFactory factory = [] { return UpdateCheck::createDefault(); };
};

SharedSlot& sharedSlot()
{
    static SharedSlot slot;
    return slot;
}
} // namespace

std::shared_ptr<Shared> Shared::getShared()
{
    auto& slot = sharedSlot();
    const juce::SpinLock::ScopedLockType lock(slot.lock);

    if (auto existing = slot.current.lock())
        return existing;

    auto created = std::make_shared<Shared>(slot.factory ? slot.factory() : nullptr);
    slot.current = created;
    return created;
}

Shared::UpdateCheckFactory Shared::setUpdateCheckFactory(UpdateCheckFactory factory)
{
    auto& slot = sharedSlot();
    const juce::SpinLock::ScopedLockType lock(slot.lock);
    std::swap(slot.factory, factory);
    return factory;
}

void Shared::startUpdateCheck()
{
    if (updateCheck != nullptr)
        updateCheck->startUpdateCheck();
}

bool Shared::isUpdateAvailable() const noexcept
{
    return updateCheck != nullptr && updateCheck->isUpdateAvailable();
}
} // namespace corvane
